#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transom/builder.hpp"
#include "transom/context.hpp"
#include "transom/error.hpp"

namespace transom {

// What the event loop tells the program while it runs.
struct run_event {
  enum class kind {
    ready,           // the loop has started and the configured windows exist
    exit_requested,  // the last window has closed; call prevent_exit() to keep running
    exit,            // the loop is ending; the process ends right after
  } kind;
  int exit_code = 0;
  bool* prevent_exit_flag = nullptr;

  void prevent_exit() const noexcept {
    if (prevent_exit_flag) *prevent_exit_flag = true;
  }
};

using run_callback = std::function<void(const run_event&)>;

// A built shell: its runtime, its plug-ins and the application context it owns.
class app {
 public:
  // Builds the shell on the calling thread, which must be the main thread unless the builder
  // allows another: applies the bundle's web-view install mode, creates the windowing runtime,
  // registers the built-in plug-ins (path, event, window, webview, app, resources, image, menu),
  // the managed state and the channel plug-in, each initialised with its plug-in settings.
  // Errors: the builder could not make the invoke key, the runtime cannot be created, or a
  // plug-in fails to initialise.
  [[nodiscard]] static result<app> build(builder b, context ctx);

  app(app&&) noexcept;
  app& operator=(app&&) noexcept;
  ~app();

  // Runs the event loop on the main thread: creates every window whose settings say so and
  // loads its start page. Does not return: the process ends with the loop's exit code (0 when
  // the last window has closed), or unwinds with a failure raised inside the loop.
  [[noreturn]] void run(run_callback callback) &&;

  // The registered plug-ins' names, in registration order.
  [[nodiscard]] std::vector<std::string> plugin_names() const;

  [[nodiscard]] const context& app_context() const noexcept;

 private:
  struct state;
  explicit app(std::unique_ptr<state> s);
  std::unique_ptr<state> m_state;
};

}  // namespace transom
