#pragma once

// The command line a window's web engine is started with, where the engine takes one (WebView2).
// Engines without a command line (WebKitGTK) apply the same choices through their settings.

#include <string>
#include <string_view>

#include "transom/url.hpp"
#include "transom/window_settings.hpp"

namespace transom {

// The features the engine starts without unless a window gives arguments of its own: the
// engine's own pop-up prompts and its download reputation check.
inline constexpr std::string_view default_engine_features =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// Media may start playing without a gesture of the user, unless a window gives its own arguments.
inline constexpr std::string_view default_autoplay_argument = "--autoplay-policy=no-user-gesture-required";

// The engine's start arguments for `settings`: its `additionalBrowserArgs` as given, or else the
// default features and autoplay argument; then " --proxy-server=<proxy>" when `proxyUrl` is set.
[[nodiscard]] std::string engine_arguments(const window_settings& settings);

// A proxy address as engines take it: scheme, host and port, with no path ("http://10.1.2.3:8080").
[[nodiscard]] std::string proxy_server_address(const url& proxy);

}  // namespace transom
