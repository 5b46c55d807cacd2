#pragma once

// A program's configuration as the shell reads it: identity, windows, where the page comes from,
// security, bundle and plug-in settings.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "transom/bundle.hpp"
#include "transom/url.hpp"
#include "transom/window_settings.hpp"

namespace transom {

// The asset protocol's scope: the plain form, a list of allowed paths.
struct asset_protocol_settings {
  bool enable = false;
  std::vector<std::filesystem::path> scope;
};

// How the bridge is set up in the page: plainly, or isolated behind a frame served from a folder.
struct plain_pattern {};
struct isolation_pattern {
  std::filesystem::path dir;
};
using bridge_pattern = std::variant<plain_pattern, isolation_pattern>;

struct security_settings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::optional<std::map<std::string, std::string>> headers;  // extra response headers
  std::vector<std::string> capabilities;
  // Turns off the shell's changes to the content-security policy of its own assets: a flag, or
  // the list of directives to leave alone.
  std::variant<bool, std::vector<std::string>> dangerous_disable_asset_csp_modification = false;
  asset_protocol_settings asset_protocol;
  bridge_pattern pattern = plain_pattern{};
  bool freeze_prototype = false;
};

struct tray_icon_settings {
  std::optional<std::string> id;
  std::filesystem::path icon_path;
  std::optional<std::string> tooltip;
};

struct app_settings {
  std::vector<window_settings> windows;
  security_settings security;
  std::optional<tray_icon_settings> tray_icon;
  bool macos_private_api = false;
  bool with_global_api = false;    // expose the script interface as a global object of the page
  bool enable_gtk_app_id = false;  // use the identifier as the GTK application id
};

// Where the page of the application comes from.
using frontend_location = std::variant<url, std::filesystem::path, std::vector<std::filesystem::path>>;

struct build_settings {
  std::optional<frontend_location> frontend_dist;
  std::optional<url> dev_url;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  std::vector<std::filesystem::path> additional_watch_folders;
  bool remove_unused_commands = false;
};

using plugin_settings = std::map<std::string, nlohmann::json, std::less<>>;

struct config {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  app_settings app;
  build_settings build;
  bundle_settings bundle;
  plugin_settings plugins;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
};

// The address a window's start page loads: an application path is resolved against the front-end
// location (or, without one, the shell's local-content address); exactly "index.html" gives that
// base unchanged. Errors: a path that does not join onto the base.
[[nodiscard]] result<url> resolve_start_page(const start_page& page, const build_settings& build,
                                             bool use_https_scheme);

// The shell's own address for content it serves itself.
[[nodiscard]] url local_content_address(bool https);

}  // namespace transom
