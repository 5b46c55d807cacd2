#pragma once

// Finding the WebView2 run time and the loader that creates its environments.

#include <windows.h>

#include <optional>
#include <string>

#include "win32/webview2/webview2.hpp"

namespace transom::win32::webview2 {

// WebView2Loader.dll, loaded from the executable's own folder, and its two entry points.
struct loader {
  HMODULE module = nullptr;
  create_environment_with_options_fn create_environment = nullptr;
  get_available_browser_version_string_fn available_version = nullptr;
};

enum class runtime_state {
  available,       // a run time is installed and the loader can reach it
  missing,         // no run time for this user
  loader_missing,  // a run time is registered, but WebView2Loader.dll is not beside the executable
};

struct runtime_probe {
  runtime_state state = runtime_state::missing;
  std::wstring version;          // the run time's version, when one was found
  std::optional<loader> loader;  // present when WebView2Loader.dll was found and loaded
};

// Asks once, at start: the loader beside the executable when there is one (it honours the
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER variable and the run time's policies), otherwise the
// run time's registration.
[[nodiscard]] runtime_probe probe_runtime();

// The installed run time's version from its EdgeUpdate registration (per machine, then per
// user); nothing when the value is missing, empty or "0.0.0.0".
[[nodiscard]] std::optional<std::wstring> registered_runtime_version();

}  // namespace transom::win32::webview2
