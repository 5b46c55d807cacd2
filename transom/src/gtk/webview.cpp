// Web views on WebKitGTK 4.1: the profile a window's web view keeps its data in, the engine
// settings, and what the user may do to the page (zoom, drop, inspect).
//
// WebKitGTK has no command line; the web engine's default start arguments have these
// counterparts here: media may autoplay without a gesture (website policies and the media
// setting), and a proxy is set on the profile's data manager.

#include <array>
#include <filesystem>

#include "gtk/gtk_engine.hpp"
#include "transom/engine_arguments.hpp"

namespace transom::gtk {

namespace {

struct profile {
  bool ephemeral = false;
  std::filesystem::path data;   // unused when ephemeral
  std::filesystem::path cache;  // unused when ephemeral
  std::optional<std::string> proxy;

  [[nodiscard]] std::string key() const {
    std::string k = ephemeral ? std::string("ephemeral") : "data:" + data.string();
    if (proxy) k += "\nproxy:" + *proxy;
    return k;
  }
};

// By default the profile lives in folders named after the application identifier under the
// user's data and cache folders, so that sign-ins and site data survive a restart. A window's
// data directory holds both instead; an incognito window keeps nothing on disk.
profile profile_for(const window_settings& s, std::string_view identifier) {
  profile p;
  p.ephemeral = s.incognito;
  if (s.data_directory) {
    p.data = *s.data_directory;
    p.cache = *s.data_directory / "cache";
  } else {
    p.data = std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
    p.cache = std::filesystem::path(g_get_user_cache_dir()) / std::string(identifier);
  }
  if (s.proxy_url) p.proxy = proxy_server_address(*s.proxy_url);
  return p;
}

g_object_ptr<WebKitWebsiteDataManager> make_data_manager(const profile& p) {
  if (p.ephemeral) return g_object_ptr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  g_object_ptr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", p.data.c_str(), "base-cache-directory",
                   p.cache.c_str(), nullptr)));
  if (!manager) return manager;
  const std::filesystem::path cookies = p.data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

// --- zoom -------------------------------------------------------------------------------------------

constexpr std::array<double, 17> zoom_steps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};

double zoom_step(double current, int direction) {
  constexpr double near = 0.001;
  if (direction > 0) {
    for (double step : zoom_steps)
      if (step > current + near) return step;
    return zoom_steps.back();
  }
  for (auto it = zoom_steps.rbegin(); it != zoom_steps.rend(); ++it)
    if (*it < current - near) return *it;
  return zoom_steps.front();
}

bool control_only(guint state) {
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  return (mods & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
}

// The last key press the zoom keys acted on. The view hands a key press that the page did not
// handle back to GTK, which emits it on the view a second time; that one must not zoom again.
struct last_zoom_key {
  guint32 time = 0;
  guint16 keycode = 0;
  bool any = false;
};

// With zoom keys on: Ctrl with plus, minus or 0 zooms in, out or back; the page still gets the key.
gboolean zoom_on_key(WebKitWebView* view, GdkEventKey* event, gpointer data) {
  if (!control_only(event->state)) return FALSE;
  int direction = 0;  // +1 in, -1 out, 0 back to 1
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: direction = +1; break;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: direction = -1; break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert: direction = 0; break;
    default: return FALSE;
  }
  auto* last = static_cast<last_zoom_key*>(data);
  if (last->any && last->time == event->time && last->keycode == event->hardware_keycode) return FALSE;
  *last = last_zoom_key{event->time, event->hardware_keycode, true};
  const double level = webkit_web_view_get_zoom_level(view);
  webkit_web_view_set_zoom_level(view, direction == 0 ? 1.0 : zoom_step(level, direction));
  return FALSE;
}

// With zoom keys on: Ctrl with the wheel zooms instead of scrolling.
gboolean zoom_on_scroll(WebKitWebView* view, GdkEventScroll* event, gpointer) {
  if (!control_only(event->state)) return FALSE;
  int direction = 0;
  if (event->direction == GDK_SCROLL_UP) direction = +1;
  if (event->direction == GDK_SCROLL_DOWN) direction = -1;
  if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0) direction = event->delta_y < 0 ? +1 : -1;
  if (direction == 0) return FALSE;
  webkit_web_view_set_zoom_level(view, zoom_step(webkit_web_view_get_zoom_level(view), direction));
  return TRUE;
}

// With zoom keys off the page stays at zoom level 1, whatever asked for another. The keys and
// the wheel still reach the page, as they do on an engine whose zoom control is off.
void keep_zoom_at_one(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// --- developer tools --------------------------------------------------------------------------------

// The developer tools are off whatever the settings say: with developer extras off the engine
// offers no inspector; these handlers refuse it should anything still ask.
gboolean refuse_inspector(WebKitWebInspector*, gpointer) { return TRUE; }

gboolean drop_inspect_item(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return FALSE;  // show what is left
}

void apply_engine_settings(WebKitWebView* view, const window_settings& s) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
}

void apply_background(WebKitWebView* view, const window_settings& s) {
  if (s.background_color) {
    const rgba_color& c = *s.background_color;
    const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  } else if (s.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
}

}  // namespace

result<WebKitWebContext*> gtk_engine::web_context_for(const window_settings& settings, std::string_view identifier) {
  const profile p = profile_for(settings, identifier);
  const std::string key = p.key();
  if (auto found = m_contexts.find(key); found != m_contexts.end()) return found->second.get();

  g_object_ptr<WebKitWebsiteDataManager> manager = make_data_manager(p);
  if (!manager) return make_error(error_kind::webview, "cannot create the web view's data manager");
  if (p.proxy) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(p.proxy->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  g_object_ptr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!context) return make_error(error_kind::webview, "cannot create the web view's context");
  WebKitWebContext* raw = context.get();
  m_contexts.emplace(key, std::move(context));
  return raw;
}

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               const window_settings& s) {
  g_object_ptr<WebKitWebsitePolicies> policies(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                            "website-policies", policies.get(), nullptr));

  apply_engine_settings(view, s);
  apply_background(view, s);

  // The view makes itself a drop target when it is made; undone before the window is realized,
  // the window never announces that it takes drops.
  if (!s.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view));

  if (s.zoom_hotkeys_enabled) {
    auto* last = new last_zoom_key{};
    g_object_set_data_full(G_OBJECT(view), "transom-last-zoom-key", last,
                           [](gpointer p) { delete static_cast<last_zoom_key*>(p); });
    connect_signal(view, "key-press-event", &zoom_on_key, last);
    connect_signal(view, "scroll-event", &zoom_on_scroll, nullptr);
  } else {
    connect_signal(view, "notify::zoom-level", &keep_zoom_at_one, nullptr);
  }

  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  connect_signal(inspector, "open-window", &refuse_inspector, nullptr);
  connect_signal(inspector, "attach", &refuse_inspector, nullptr);
  connect_signal(view, "context-menu", &drop_inspect_item, nullptr);
  return view;
}

}  // namespace transom::gtk
