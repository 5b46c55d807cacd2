#include "context/manifests.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace tavelo {

namespace {

using transom::acl::manifest;
using transom::acl::permission;
using transom::acl::permission_set;

// One built-in command group as the shell describes it: its manifest key, its commands in byte
// order (which is also the byte order of their permissions' identifiers, since "_" and its
// permission spelling "-" both sort before every letter), and the allow permissions its default
// set names, in their own order.
struct group_table {
  std::string_view key;
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_set;
};

constexpr std::array<std::string_view, 15> app_commands{
    "app_hide",        "app_show",           "bundle_type",         "default_window_icon",
    "fetch_data_store_identifiers", "identifier", "name",           "register_listener",
    "remove_data_store", "remove_listener",  "set_app_theme",       "set_dock_visibility",
    "supports_multiple_windows", "transom_version", "version",
};
constexpr std::array<std::string_view, 8> app_default{
    "allow-version",           "allow-name",           "allow-transom-version", "allow-identifier",
    "allow-bundle-type",       "allow-register-listener", "allow-remove-listener",
    "allow-supports-multiple-windows",
};

constexpr std::array<std::string_view, 4> event_commands{"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<std::string_view, 4> event_default{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr std::array<std::string_view, 5> image_commands{"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 5> image_default{"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                                        "allow-size"};

constexpr std::array<std::string_view, 22> menu_commands{
    "append",          "create_default",  "get",
    "insert",          "is_checked",      "is_enabled",
    "items",           "new",             "popup",
    "prepend",         "remove",          "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",     "set_icon",        "set_text",
    "text",
};
constexpr std::array<std::string_view, 22> menu_default{
    "allow-new",          "allow-append",          "allow-prepend",
    "allow-insert",       "allow-remove",          "allow-remove-at",
    "allow-items",        "allow-get",             "allow-popup",
    "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text",         "allow-set-text",        "allow-is-enabled",
    "allow-set-enabled",  "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked",
    "allow-set-icon",
};

constexpr std::array<std::string_view, 8> path_commands{"basename",  "dirname", "extname", "is_absolute",
                                                        "join",      "normalize", "resolve", "resolve_directory"};
constexpr std::array<std::string_view, 8> path_default{"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                                       "allow-join",    "allow-dirname",  "allow-extname",
                                                       "allow-basename", "allow-is-absolute"};

constexpr std::array<std::string_view, 1> resources_commands{"close"};
constexpr std::array<std::string_view, 1> resources_default{"allow-close"};

constexpr std::array<std::string_view, 12> tray_commands{
    "get_by_id",    "new",          "remove_by_id",         "set_icon",
    "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip",        "set_visible",
};
constexpr std::array<std::string_view, 12> tray_default{
    "allow-new",        "allow-get-by-id",         "allow-remove-by-id",
    "allow-set-icon",   "allow-set-menu",          "allow-set-tooltip",
    "allow-set-title",  "allow-set-visible",       "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click",
};

constexpr std::array<std::string_view, 18> webview_commands{
    "clear_all_browsing_data",  "create_webview",       "create_webview_window",
    "get_all_webviews",         "internal_toggle_devtools", "print",
    "reparent",                 "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus",        "set_webview_position", "set_webview_size",
    "set_webview_zoom",         "webview_close",        "webview_hide",
    "webview_position",         "webview_show",         "webview_size",
};
constexpr std::array<std::string_view, 4> webview_default{"allow-get-all-webviews", "allow-webview-position",
                                                          "allow-webview-size", "allow-internal-toggle-devtools"};

constexpr std::array<std::string_view, 78> window_commands{
    "activity_name",       "available_monitors",   "center",
    "close",               "create",               "current_monitor",
    "cursor_position",     "destroy",              "get_all_windows",
    "hide",                "inner_position",       "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated",        "is_enabled",           "is_focused",
    "is_fullscreen",       "is_maximizable",       "is_maximized",
    "is_minimizable",      "is_minimized",         "is_resizable",
    "is_visible",          "maximize",             "minimize",
    "monitor_from_point",  "outer_position",       "outer_size",
    "primary_monitor",     "request_user_attention", "scale_factor",
    "scene_identifier",    "set_always_on_bottom", "set_always_on_top",
    "set_background_color", "set_badge_count",     "set_badge_label",
    "set_closable",        "set_content_protected", "set_cursor_grab",
    "set_cursor_icon",     "set_cursor_position",  "set_cursor_visible",
    "set_decorations",     "set_effects",          "set_enabled",
    "set_focus",           "set_focusable",        "set_fullscreen",
    "set_icon",            "set_ignore_cursor_events", "set_max_size",
    "set_maximizable",     "set_min_size",         "set_minimizable",
    "set_overlay_icon",    "set_position",         "set_progress_bar",
    "set_resizable",       "set_shadow",           "set_simple_fullscreen",
    "set_size",            "set_size_constraints", "set_skip_taskbar",
    "set_theme",           "set_title",            "set_title_bar_style",
    "set_visible_on_all_workspaces", "show",       "start_dragging",
    "start_resize_dragging", "theme",              "title",
    "toggle_maximize",     "unmaximize",           "unminimize",
};
constexpr std::array<std::string_view, 28> window_default{
    "allow-get-all-windows",   "allow-scale-factor",      "allow-inner-position",   "allow-outer-position",
    "allow-inner-size",        "allow-outer-size",        "allow-is-fullscreen",    "allow-is-minimized",
    "allow-is-maximized",      "allow-is-focused",        "allow-is-decorated",     "allow-is-resizable",
    "allow-is-maximizable",    "allow-is-minimizable",    "allow-is-closable",      "allow-is-visible",
    "allow-is-enabled",        "allow-title",             "allow-current-monitor",  "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top",  "allow-activity-name",     "allow-scene-identifier", "allow-internal-toggle-maximize",
};

// In the byte order of the keys, which is the order the manifest map is filled in.
constexpr std::array<group_table, 9> groups{{
    {"core:app", app_commands, app_default},
    {"core:event", event_commands, event_default},
    {"core:image", image_commands, image_default},
    {"core:menu", menu_commands, menu_default},
    {"core:path", path_commands, path_default},
    {"core:resources", resources_commands, resources_default},
    {"core:tray", tray_commands, tray_default},
    {"core:webview", webview_commands, webview_default},
    {"core:window", window_commands, window_default},
}};

// The core manifest's default set: the groups' default sets, in this order (not key order). The
// tray group's set is named although the shell has no tray plug-in.
constexpr std::array<std::string_view, 9> core_default{
    "core:path:default",  "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",     "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

constexpr std::string_view core_key = "core";
constexpr std::string_view default_set_identifier = "default";
constexpr std::string_view allow_prefix = "allow-";
constexpr std::string_view deny_prefix = "deny-";

// Every map below is filled with end() as the hint, which is constant time only when the keys
// come in ascending order: hold the tables to that when they are compiled.
constexpr bool strictly_ascending(std::span<const std::string_view> names) {
  return std::ranges::adjacent_find(names, std::ranges::greater_equal{}) == names.end();
}
static_assert(std::ranges::all_of(groups, [](const group_table& g) { return strictly_ascending(g.commands); }));
static_assert(std::ranges::is_sorted(groups, std::ranges::less{}, &group_table::key));
static_assert(core_key < groups.front().key);
static_assert(std::ranges::none_of(groups, [](const group_table& g) {
  return std::ranges::any_of(g.commands, [](std::string_view c) { return c.find('-') != std::string_view::npos; });
}));

// "allow-set-title" for "set_title": allocated once at its exact length, then filled in.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix.size() + command.size(), '\0');
  auto out = std::ranges::copy(prefix, id.begin()).out;
  std::ranges::transform(command, out, [](char c) { return c == '_' ? '-' : c; });
  return id;
}

std::vector<std::string> one_command(std::string_view command) {
  std::vector<std::string> list;
  list.reserve(1);
  list.emplace_back(command);
  return list;
}

permission_set default_set(std::span<const std::string_view> members) {
  permission_set set{.identifier = std::string(default_set_identifier), .description = {}, .permissions = {}};
  set.permissions.reserve(members.size());
  for (std::string_view m : members) set.permissions.emplace_back(m);
  return set;
}

void insert_permissions(std::map<std::string, permission, std::less<>>& into, std::string_view prefix,
                        std::span<const std::string_view> commands, bool allow) {
  for (std::string_view command : commands) {
    // The map's key and the permission's identifier are separate copies of the same text.
    std::string key = permission_identifier(prefix, command);
    permission p{.identifier = key, .description = std::nullopt, .commands_allow = {}, .commands_deny = {},
                 .scope_allow = std::nullopt, .scope_deny = std::nullopt, .platforms = std::nullopt,
                 .version = std::nullopt};
    (allow ? p.commands_allow : p.commands_deny) = one_command(command);
    into.emplace_hint(into.end(), std::move(key), std::move(p));
  }
}

manifest group_manifest(const group_table& group) {
  manifest m{.default_set = default_set(group.default_set), .permissions = {}, .permission_sets = {},
             .global_scope_schema = std::nullopt};
  // Every "allow-" identifier sorts before every "deny-" one: all allows first, then all denies.
  insert_permissions(m.permissions, allow_prefix, group.commands, true);
  insert_permissions(m.permissions, deny_prefix, group.commands, false);
  return m;
}

}  // namespace

transom::acl::manifest_map make_manifest_map() {
  transom::acl::manifest_map map;
  map.emplace_hint(map.end(), std::string(core_key),
                   manifest{.default_set = default_set(core_default), .permissions = {}, .permission_sets = {},
                            .global_scope_schema = std::nullopt});
  for (const group_table& group : groups) map.emplace_hint(map.end(), std::string(group.key), group_manifest(group));
  return map;
}

transom::acl::resolved make_resolved_access_table() {
  return transom::acl::resolved{.allowed_commands = {}, .denied_commands = {}, .command_scopes = {},
                                .global_scopes = {}, .has_app_acl = false};
}

}  // namespace tavelo
