// Windows and their web views on GTK 3 + WebKitGTK 4.1.

#include <cmath>
#include <filesystem>

#include "gtk/gtk_engine.hpp"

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

}  // namespace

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

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  record->window = window;
  record->view = view;
  connect_signal(window, "delete-event", &gtk_engine::on_delete_event, record.get());
  connect_signal(window, "destroy", &gtk_engine::on_destroy, record.get());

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

}  // namespace transom::gtk
