// Windows and their web views on GTK 3 + WebKitGTK 4.1.

#include <cmath>
#include <filesystem>

#include "gtk/gtk_engine.hpp"
#include "transom/url.hpp"

namespace transom::gtk {

namespace {

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Each of the minimum and maximum sizes applies on its own: a missing partner leaves that
// dimension unconstrained.
void apply_size_limits(GtkWindow* window, const window_settings& s) {
  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    hints.min_width = s.min_width ? to_pixels(*s.min_width) : 0;
    hints.min_height = s.min_height ? to_pixels(*s.min_height) : 0;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = s.max_width ? to_pixels(*s.max_width) : G_MAXINT;
    hints.max_height = s.max_height ? to_pixels(*s.max_height) : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void apply_icon(GtkWindow* window, const std::optional<image>& icon) {
  if (!icon || icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) return;
  // The pixels are borrowed constants: the pixbuf shares them and frees nothing.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon->width), static_cast<int>(icon->height),
                                               static_cast<int>(icon->width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// The bridge's message handler, as the page reaches it: window.webkit.messageHandlers.transom.
constexpr const char* bridge_handler = "transom";
// Calls left unanswered on one page before the oldest of them is let go (the engine then
// answers it with undefined, which the page's bridge does not take for an answer).
constexpr std::size_t max_unanswered = 64;

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

bool same_origin(std::string_view a, std::string_view b) {
  auto first = url::parse(a);
  auto second = url::parse(b);
  return first && second && first->origin() == second->origin();
}

// What a page posted, as text: the bridge posts text; anything else is read as its JSON form,
// which the bridge then refuses for its shape.
std::string posted_text(JSCValue* value) {
  if (jsc_value_is_string(value)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
  }
  g_string_ptr json(jsc_value_to_json(value, 0));
  return json ? std::string(json.get()) : std::string();
}

void release_unanswered(std::vector<WebKitScriptMessageReply*>& replies) {
  for (WebKitScriptMessageReply* reply : replies) webkit_script_message_reply_unref(reply);
  replies.clear();
}

}  // namespace

gtk_engine::window_record::~window_record() { release_unanswered(unanswered); }

result<g_object_ptr<WebKitUserContentManager>> gtk_engine::bridge_content(std::string_view script,
                                                                          window_record* record) {
  g_object_ptr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  if (!script.empty()) {
    const std::string source(script);
    WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), user_script);
    webkit_user_script_unref(user_script);
  }
  // The handler with replies: postMessage returns a promise of the answer, so no page-side
  // function that other scripts could call stands between the shell and the caller.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), bridge_handler, nullptr))
    return make_error(error_kind::webview, "cannot register the bridge's message handler");
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
  connect_signal(manager.get(), signal.c_str(), &gtk_engine::on_script_message, record);
  return manager;
}

result<WebKitWebContext*> gtk_engine::web_context_for(std::string_view identifier) {
  if (auto found = m_contexts.find(identifier); found != m_contexts.end()) return found->second.get();
  // The profile lives in folders named after the application identifier, under the user's data
  // and cache folders, so that sign-ins and site data survive a restart.
  const std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
  const std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / std::string(identifier);
  g_object_ptr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory",
                   cache.c_str(), nullptr)));
  if (!manager) return make_error(error_kind::webview, "cannot create the web view's data manager");
  g_object_ptr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
  const std::filesystem::path cookies = data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* raw = context.get();
  m_contexts.emplace(std::string(identifier), std::move(context));
  return raw;
}

result<void> gtk_engine::create_window_impl(const detail::webview_spec& spec) {
  const window_settings& s = spec.settings;
  auto context = web_context_for(spec.identifier);
  if (!context) return std::unexpected(context.error());

  auto record = std::make_unique<window_record>();
  record->owner = this;
  record->label = s.label;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(window);
  gtk_window_set_title(gw, s.title.c_str());
  gtk_window_set_default_size(gw, to_pixels(s.width), to_pixels(s.height));
  apply_size_limits(gw, s);
  gtk_window_set_resizable(gw, s.resizable);
  apply_icon(gw, spec.icon);

  auto content = bridge_content(spec.bridge_script, record.get());
  if (!content) {
    gtk_widget_destroy(window);
    return std::unexpected(content.error());
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager", content->get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  record->window = window;
  record->view = view;
  connect_signal(window, "delete-event", &gtk_engine::on_delete_event, record.get());
  connect_signal(window, "destroy", &gtk_engine::on_destroy, record.get());
  connect_signal(view, "load-changed", &gtk_engine::on_load_changed, record.get());
  connect_signal(view, "notify::uri", &gtk_engine::on_uri_changed, record.get());

  webkit_web_view_load_uri(view, spec.page.href().c_str());
  if (s.visible) gtk_widget_show_all(window);
  m_windows.push_back(std::move(record));
  return {};
}

gboolean gtk_engine::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<window_record*>(data);
  bool allow = true;
  record->owner->dispatch([&] { allow = record->owner->on_close_requested(record->label); });
  return allow ? FALSE : TRUE;  // FALSE lets GTK destroy the window
}

void gtk_engine::on_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<window_record*>(data);
  record->owner->dispatch([&] { record->owner->on_destroyed(record->label); });
}

gboolean gtk_engine::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* record = static_cast<window_record*>(data);
  const std::string text = posted_text(value);
  std::optional<std::string> answer;
  record->owner->dispatch([&] { answer = record->owner->on_web_message(record->label, record->page_address, text); });
  if (!answer) {
    // No answer: keep the reply so that the engine does not send its own.
    webkit_script_message_reply_ref(reply);
    record->unanswered.push_back(reply);
    if (record->unanswered.size() > max_unanswered) {
      webkit_script_message_reply_unref(record->unanswered.front());
      record->unanswered.erase(record->unanswered.begin());
    }
    return TRUE;
  }
  // The answer is a string value: the page's bridge parses it as JSON, it is never run.
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer->c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

void gtk_engine::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* record = static_cast<window_record*>(data);
  // A new page: calls from the old one are dropped.
  record->page_address = current_uri(view);
  release_unanswered(record->unanswered);
}

void gtk_engine::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* record = static_cast<window_record*>(data);
  // Between commits the address changes within the page (history.pushState, a fragment), which
  // never leaves its origin; a change to another origin is a load that has not committed yet.
  std::string uri = current_uri(view);
  if (same_origin(uri, record->page_address)) record->page_address = std::move(uri);
}

}  // namespace transom::gtk
