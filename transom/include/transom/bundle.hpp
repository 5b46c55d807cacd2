#pragma once

// Installer-facing settings of a program: which packages to make and what goes into them. The
// shell itself reads only the Windows web-view install mode, while it is built.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "transom/error.hpp"

namespace transom {

namespace install_mode {
struct skip {};
struct download_bootstrapper {
  bool silent = true;
};
struct embedded_bootstrapper {
  bool silent = true;
};
struct offline_installer {
  bool silent = true;
};
struct fixed_runtime {  // a run time shipped with the program, relative to the executable's folder
  std::filesystem::path path;
};
}  // namespace install_mode

using webview_install_mode =
    std::variant<install_mode::skip, install_mode::download_bootstrapper, install_mode::embedded_bootstrapper,
                 install_mode::offline_installer, install_mode::fixed_runtime>;

struct windows_bundle_settings {
  transom::webview_install_mode webview_install_mode = install_mode::download_bootstrapper{true};
  bool allow_downgrades = true;
};

struct bundle_settings {
  bool active = false;
  std::vector<std::string> icon;
  windows_bundle_settings windows;
};

}  // namespace transom

namespace transom {

// Points the web view at a run time shipped with the program: for a fixed run time, sets
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER to the executable's folder joined with the configured path.
// Every other mode, or an executable whose folder cannot be found, leaves the environment as it
// is. Called while the shell is built, before its runtime exists. Errors: the variable cannot be
// set.
[[nodiscard]] result<void> apply_webview_install_mode(const webview_install_mode& mode);

}  // namespace transom
