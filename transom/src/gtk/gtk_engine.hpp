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
  [[nodiscard]] detail::bridge_transport transport_impl() const noexcept override {
    return detail::bridge_transport::webkit_message_handler;
  }

 private:
  struct window_record {
    window_record() = default;
    window_record(const window_record&) = delete;
    window_record& operator=(const window_record&) = delete;
    ~window_record();

    gtk_engine* owner = nullptr;
    std::string label;
    bool closable = true;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // The address of the page the top frame has committed to: where bridge calls come from. A
    // navigation that has started but not committed does not change it, since the page that
    // posts until then is still the old one.
    std::string page_address;
    // Calls that get no answer, held so that the engine does not answer them itself; released
    // when the top frame commits to a new page.
    std::vector<WebKitScriptMessageReply*> unanswered;
  };

  static gboolean start_once(gpointer self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer record);
  static void on_destroy(GtkWidget* widget, gpointer record);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer record);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer record);
  static void on_uri_changed(WebKitWebView* view, GParamSpec* spec, gpointer record);

  // The user content manager of one web view: the bridge's scripts at document start in
  // top-level frames (the page's in the page's world, the relay in the shell's own), and the
  // bridge's message handler in the shell's world.
  [[nodiscard]] result<g_object_ptr<WebKitUserContentManager>> bridge_content(std::string_view script,
                                                                              std::string_view relay,
                                                                              window_record* record);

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

// The web view for a window (webview.cpp), with the profile's `context` and the bridge's
// `content`: engine settings, autoplay, background, drag and drop, zoom and developer tools,
// from the settings.
[[nodiscard]] WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                                             const window_settings& settings);

}  // namespace transom::gtk
