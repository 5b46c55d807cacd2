#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine.hpp"
#include "gtk/gobject.hpp"

namespace transom::gtk {

class gtk_engine final : public detail::engine {
 public:
  gtk_engine() = default;

 protected:
  [[nodiscard]] result<void> create_window_impl(const detail::webview_spec& spec) override;
  [[nodiscard]] int run_impl(std::function<void()> on_start) override;
  void quit_impl(int code) override;

 private:
  struct window_record {
    gtk_engine* owner = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
  };

  static gboolean start_once(gpointer self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer record);
  static void on_destroy(GtkWidget* widget, gpointer record);

  // The web context (and so the profile) shared by every web view of one application identifier.
  [[nodiscard]] result<WebKitWebContext*> web_context_for(std::string_view identifier);

  std::function<void()> m_on_start;
  bool m_loop_running = false;
  bool m_quit_requested = false;
  int m_exit_code = 0;
  std::map<std::string, g_object_ptr<WebKitWebContext>, std::less<>> m_contexts;
  std::vector<std::unique_ptr<window_record>> m_windows;
};

}  // namespace transom::gtk
