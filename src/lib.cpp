#include "lib.hpp"

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "context/context.hpp"
#include "transom/app.hpp"
#include "transom/failure.hpp"
#include "transom/thread.hpp"

namespace tavelo {

namespace {

constexpr std::string_view context_thread_name = "generated-context-creator";
// Building the context is deep but short-lived work; its stack is reserved, not committed.
constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;
constexpr std::string_view context_failure_line = "error: the generated application context failed during creation\n";

}  // namespace

transom::context create_application_context(transom::embedded_assets assets) {
  std::optional<transom::context> place;
  build_application_context(place, std::move(assets));
  return std::move(*place);
}

void run() {
  transom::builder builder = transom::builder::with_defaults();

  transom::embedded_assets assets = make_asset_set();
  auto thread = transom::spawn_thread<transom::context>(
      std::string(context_thread_name), context_thread_stack,
      [assets = std::move(assets)]() mutable { return create_application_context(std::move(assets)); });
  if (!thread) transom::fatal("unable to create thread with 8MiB stack: " + transom::debug_string(thread.error()));

  auto joined = std::move(*thread).join();
  if (!joined) transom::fatal("failed to join on thread: " + transom::debug_string(joined.error()));
  if (!*joined) {
    // The thread has written its own report; this line follows it.
    transom::write_stderr(context_failure_line);
    std::exit(101);
  }
  transom::context context = std::move(**joined);

  auto app = transom::app::build(std::move(builder), std::move(context));
  if (!app) transom::fatal("error while running the Tavelo planner: " + transom::debug_string(app.error()));
  std::move(*app).run([](const transom::run_event&) {});
}

}  // namespace tavelo
