#pragma once

// Our ICoreWebView2EnvironmentOptions: the engine's start arguments, nothing else.

#include <string>

#include "win32/webview2/webview2.hpp"

namespace transom::win32::webview2 {

// The run time version the options ask the loader for at least: the first stable WebView2 run
// time, which offers every interface member the back end uses.
inline constexpr const wchar_t* target_compatible_browser_version = L"86.0.616.0";

// A new options object (one reference, for the caller) carrying `browser_arguments`; language and
// single sign-on stay at the engine's defaults.
[[nodiscard]] environment_options* make_environment_options(std::wstring browser_arguments);

}  // namespace transom::win32::webview2
