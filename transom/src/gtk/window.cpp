// Top-level windows on GTK 3: the window options of a window's settings, the window's life, and
// the bridge's messages from its web view.

#include <algorithm>
#include <cmath>
#include <expected>

#include "bridge/message.hpp"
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

// The work area of the monitor the window will open on: the one under its position, or the
// primary one.
GdkRectangle work_area(const window_settings& s) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (s.x && s.y) monitor = gdk_display_get_monitor_at_point(display, to_pixels(*s.x), to_pixels(*s.y));
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, G_MAXINT, G_MAXINT};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

struct placement {
  int width, height;
  std::optional<std::pair<int, int>> position;
};

// The window's inner size and position; with overflow prevention, shrunk and moved so that the
// window stays inside the work area less the margin.
placement place(const window_settings& s) {
  placement p{to_pixels(s.width), to_pixels(s.height), std::nullopt};
  if (s.x && s.y) p.position = std::pair{to_pixels(*s.x), to_pixels(*s.y)};
  if (!s.prevent_overflow) return p;
  int margin_w = 0, margin_h = 0;
  if (const auto* margin = std::get_if<logical_size>(&*s.prevent_overflow)) {
    margin_w = to_pixels(margin->width);
    margin_h = to_pixels(margin->height);
  } else if (!std::get<bool>(*s.prevent_overflow)) {
    return p;
  }
  const GdkRectangle area = work_area(s);
  const int room_w = std::max(1, area.width - margin_w);
  const int room_h = std::max(1, area.height - margin_h);
  p.width = std::min(p.width, room_w);
  p.height = std::min(p.height, room_h);
  if (p.position) {
    p.position->first = std::clamp(p.position->first, area.x, area.x + room_w - p.width);
    p.position->second = std::clamp(p.position->second, area.y, area.y + room_h - p.height);
  }
  return p;
}

// The window manager's functions the window offers, or 0 when it offers them all. GTK itself
// has no say over maximising and minimising; the Motif hints carry them. The list names what is
// allowed (no GDK_FUNC_ALL), the one form every window manager reads the same way.
guint wm_functions(const window_settings& s) {
  if (s.resizable && s.maximizable && s.minimizable && s.closable) return 0;
  guint functions = GDK_FUNC_MOVE;
  if (s.resizable) functions |= GDK_FUNC_RESIZE;
  if (s.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (s.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (s.closable) functions |= GDK_FUNC_CLOSE;
  return functions;
}

// After GTK's own realize, which sets the functions for a window that cannot be closed.
void set_functions_on_realize(GtkWindow* window, gpointer functions) {
  gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window)),
                           static_cast<GdkWMFunction>(GPOINTER_TO_UINT(functions)));
}

// Window managers that ignore the Motif hints (openbox among them) still offer to maximise and
// minimise; a window that must not be either takes such a change straight back. A window whose
// settings ask for it to open maximised keeps that first maximise.
struct state_guard {
  bool maximizable;
  bool minimizable;
  bool initial_maximize;
};

gboolean hold_window_state(GtkWindow* window, GdkEventWindowState* event, gpointer data) {
  auto* guard = static_cast<state_guard*>(data);
  const auto became = [&](GdkWindowState state) {
    return (event->changed_mask & state) != 0 && (event->new_window_state & state) != 0;
  };
  if (!guard->maximizable && became(GDK_WINDOW_STATE_MAXIMIZED)) {
    if (guard->initial_maximize) {
      guard->initial_maximize = false;
    } else {
      gtk_window_unmaximize(window);
    }
  }
  if (!guard->minimizable && became(GDK_WINDOW_STATE_ICONIFIED)) gtk_window_deiconify(window);
  return FALSE;
}

void guard_window_state(GtkWindow* window, const window_settings& s) {
  if (s.maximizable && s.minimizable) return;
  auto* guard = new state_guard{s.maximizable, s.minimizable, s.maximized};
  g_object_set_data_full(G_OBJECT(window), "transom-state-guard", guard,
                         [](gpointer p) { delete static_cast<state_guard*>(p); });
  connect_signal(window, "window-state-event", &hold_window_state, guard);
}

void apply_transparency(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // Without an alpha visual (no compositing X server) the window stays opaque; the web view's
  // background is still transparent, so it shows the window's own background.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
}

void apply_theme(GtkWindow* window, theme t) {
  // GTK keeps the preference per screen, so it holds for every window on it; the web view
  // follows it for the page's prefers-color-scheme.
  g_object_set(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-application-prefer-dark-theme",
               t == theme::dark ? TRUE : FALSE, nullptr);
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

// The bridge's message handler, window.webkit.messageHandlers.transom, exists only in this script
// world of the shell's own, where the relay script runs: no script of a page or of a frame can
// post to it, so nothing a page makes up (an object graph, a typed array) is ever converted for
// the shell.
constexpr const char* bridge_handler = "transom";
constexpr const char* bridge_world = "transom";

// `script` at document start in top-level frames, in `world` (the page's own when null).
void add_top_frame_script(WebKitUserContentManager* manager, std::string_view script, const char* world) {
  if (script.empty()) return;
  const std::string source(script);
  WebKitUserScript* user_script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

// Calls left unanswered on one page before the oldest of them is let go (the engine then
// answers it with undefined, which the bridge's relay does not take for an answer).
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

// What a page posted, when it is text the bridge may take; the reason it is dropped otherwise.
// Nothing else is read: turning a posted object graph or array into text costs time and memory
// that the poster chooses, on the main thread.
std::expected<std::string, detail::drop_reason> posted_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::unexpected(detail::drop_reasons::not_text);
  // The length in UTF-16 units, read before the text is copied: each unit is at least one byte.
  g_object_ptr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get()) ||
      !(jsc_value_to_double(length.get()) <= static_cast<double>(detail::max_message_bytes)))
    return std::unexpected(detail::drop_reasons::too_long);
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

void release_unanswered(std::vector<WebKitScriptMessageReply*>& replies) {
  for (WebKitScriptMessageReply* reply : replies) webkit_script_message_reply_unref(reply);
  replies.clear();
}

}  // namespace

void apply_window_options(GtkWindow* w, const window_settings& s, GtkWindow* parent) {
  if (s.transparent) apply_transparency(w);

  gtk_window_set_title(w, s.title.c_str());
  const placement p = place(s);
  gtk_window_set_default_size(w, p.width, p.height);
  apply_size_limits(w, s);
  gtk_window_set_resizable(w, s.resizable);
  // An explicit position wins over centring.
  if (p.position) {
    gtk_window_move(w, p.position->first, p.position->second);
  } else if (s.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }

  gtk_window_set_decorated(w, s.decorations);
  gtk_window_set_deletable(w, s.closable);
  if (const guint functions = wm_functions(s))
    connect_signal(w, "realize", &set_functions_on_realize, GUINT_TO_POINTER(functions), G_CONNECT_AFTER);
  guard_window_state(w, s);

  gtk_window_set_focus_on_map(w, s.focus);
  gtk_window_set_accept_focus(w, s.focusable);
  gtk_window_set_keep_above(w, s.always_on_top);
  gtk_window_set_keep_below(w, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w, s.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, s.skip_taskbar);
  if (s.visible_on_all_workspaces) gtk_window_stick(w);
  if (parent) gtk_window_set_transient_for(w, parent);
  if (s.theme) apply_theme(w, *s.theme);

  // Asked for before the window is shown, these become its initial state.
  if (s.maximized) gtk_window_maximize(w);
  if (s.fullscreen) gtk_window_fullscreen(w);
}

GtkWindow* gtk_engine::window_by_label(std::string_view label) const {
  for (const auto& record : m_windows) {
    if (record->window && record->label == label) return GTK_WINDOW(record->window);
  }
  return nullptr;
}

gtk_engine::window_record::~window_record() { release_unanswered(unanswered); }

result<g_object_ptr<WebKitUserContentManager>> gtk_engine::bridge_content(std::string_view script,
                                                                          std::string_view relay,
                                                                          window_record* record) {
  g_object_ptr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  add_top_frame_script(manager.get(), script, nullptr);
  add_top_frame_script(manager.get(), relay, bridge_world);
  // The handler with replies: postMessage returns a promise of the answer, so no page-side
  // function that other scripts could call stands between the relay and the shell.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), bridge_handler,
                                                                               bridge_world))
    return make_error(error_kind::webview, "cannot register the bridge's message handler");
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
  connect_signal(manager.get(), signal.c_str(), &gtk_engine::on_script_message, record);
  return manager;
}

result<void> gtk_engine::create_window_impl(const detail::webview_spec& spec) {
  const window_settings& s = spec.settings;
  auto context = web_context_for(s, spec.identifier);
  if (!context) return std::unexpected(context.error());

  auto record = std::make_unique<window_record>();
  record->owner = this;
  record->label = s.label;
  record->closable = s.closable;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_options(GTK_WINDOW(window), s, s.parent ? window_by_label(*s.parent) : nullptr);
  apply_icon(GTK_WINDOW(window), spec.icon);

  auto content = bridge_content(spec.bridge_script, spec.bridge_relay_script, record.get());
  if (!content) {
    gtk_widget_destroy(window);
    return std::unexpected(content.error());
  }
  WebKitWebView* view = create_web_view(*context, content->get(), s);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  record->window = window;
  record->view = view;
  connect_signal(window, "delete-event", &gtk_engine::on_delete_event, record.get());
  connect_signal(window, "destroy", &gtk_engine::on_destroy, record.get());
  connect_signal(view, "load-changed", &gtk_engine::on_load_changed, record.get());
  connect_signal(view, "notify::uri", &gtk_engine::on_uri_changed, record.get());

  webkit_web_view_load_uri(view, spec.page.href().c_str());
  if (s.visible) {
    gtk_widget_show_all(window);
  } else {
    gtk_widget_show(GTK_WIDGET(view));
  }
  m_windows.push_back(std::move(record));
  return {};
}

gboolean gtk_engine::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<window_record*>(data);
  // A window that cannot be closed refuses the window manager's close request as well.
  if (!record->closable) return TRUE;
  bool allow = true;
  record->owner->dispatch([&] { allow = record->owner->on_close_requested(record->label); });
  return allow ? FALSE : TRUE;  // FALSE lets GTK destroy the window
}

void gtk_engine::on_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<window_record*>(data);
  record->window = nullptr;
  record->view = nullptr;
  record->owner->dispatch([&] { record->owner->on_destroyed(record->label); });
}

gboolean gtk_engine::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* record = static_cast<window_record*>(data);
  const auto text = posted_text(value);
  std::optional<std::string> answer;
  record->owner->dispatch([&] {
    if (text) answer = record->owner->on_web_message(record->label, record->page_address, *text);
    else record->owner->on_web_message_dropped(record->label, record->page_address, text.error());
  });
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
