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
    bool closable = true;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
  };

  static gboolean start_once(gpointer self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer record);
  static void on_destroy(GtkWidget* widget, gpointer record);

  // The web context (and so the profile) for a window: shared by every window with the same data
  // folder (or the same ephemeral profile) and the same proxy.
  [[nodiscard]] result<WebKitWebContext*> web_context_for(const window_settings& settings,
                                                          std::string_view identifier);
  [[nodiscard]] GtkWindow* window_by_label(std::string_view label) const;

  std::function<void()> m_on_start;
  bool m_loop_running = false;
  bool m_quit_requested = false;
  int m_exit_code = 0;
  std::map<std::string, g_object_ptr<WebKitWebContext>, std::less<>> m_contexts;
  std::vector<std::unique_ptr<window_record>> m_windows;
};

// Window options (window.cpp): everything the top-level window takes from its settings, set
// before it is first shown. `parent` is the window named by the settings' parent, if it exists.
void apply_window_options(GtkWindow* window, const window_settings& settings, GtkWindow* parent);

// The web view for a window (webview.cpp): engine settings, autoplay, background, drag and
// drop, zoom and developer tools, from the settings.
[[nodiscard]] WebKitWebView* create_web_view(WebKitWebContext* context, const window_settings& settings);

}  // namespace transom::gtk
