#pragma once

// One window of the shell and the web view inside it. Member order is the order of the
// window-settings format's keys; each member's initialiser is what the format's reader gives
// for a missing key. Sizes and positions are logical pixels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "transom/url.hpp"

namespace transom {

// The page a window starts on.
struct app_path {  // a path of the application's front end, resolved against its location
  std::string path;
};
struct external_url {  // an address loaded as it is
  url address;
};
struct custom_protocol_url {  // an address of a custom protocol the shell serves
  url address;
};
using start_page = std::variant<app_path, external_url, custom_protocol_url>;

enum class theme { light, dark };
enum class title_bar_style : std::uint8_t { plain = 0, transparent = 1, overlay = 2 };
enum class scroll_bar_style : std::uint8_t { default_ = 0, fluent_overlay = 1 };
enum class background_throttling { disabled, suspend, throttle };

struct logical_size {
  double width = 0;
  double height = 0;
};
struct logical_position {
  double x = 0;
  double y = 0;
};
struct rgba_color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Keep the window inside the monitor's work area: on, or with a margin.
using prevent_overflow = std::variant<bool, logical_size>;

struct window_effects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<rgba_color> color;
};

// The title a window gets when its settings give none.
inline constexpr const char* default_window_title = "transom app";

struct window_settings {
  std::string label = "main";
  bool create = true;
  start_page url = app_path{"index.html"};
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<transom::prevent_overflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = default_window_title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<transom::theme> theme;
  transom::title_bar_style title_bar_style = transom::title_bar_style::plain;
  std::optional<logical_position> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<transom::window_effects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<transom::url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<rgba_color> background_color;
  std::optional<transom::background_throttling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  transom::scroll_bar_style scroll_bar_style = transom::scroll_bar_style::default_;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

}  // namespace transom
