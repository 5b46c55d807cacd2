#pragma once

#include "transom/assets.hpp"
#include "transom/context.hpp"

namespace tavelo {

// Starts the program: builds the application context on its own thread, builds the shell from
// it and runs the shell's event loop on the calling (main) thread. Does not return normally: the
// process ends when the main window is closed (exit code 0) or a start-up step fails (101).
void run();

// The context-creation thread's work: builds the application context from `assets` and the
// compiled-in constants.
[[nodiscard]] transom::context create_application_context(transom::embedded_assets assets);

}  // namespace tavelo
