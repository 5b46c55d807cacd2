#pragma once

#include "transom/config.hpp"

namespace tavelo {

// The main window: title "Tavelo", 1180 × 860, no smaller than 380 × 600; every other option as
// the window-settings reader gives it.
[[nodiscard]] transom::window_settings make_main_window();

// The installer-facing settings.
[[nodiscard]] transom::bundle_settings make_bundle_settings();

// The whole configuration, in construction order. Ends the calling thread with a failure report
// if the hosted address does not parse.
[[nodiscard]] transom::config make_configuration();

}  // namespace tavelo
