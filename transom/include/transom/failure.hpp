#pragma once

// Failure reports: how a thread that cannot go on says so and ends.
//
// A failure report goes to the standard error stream as
//
//   <empty line>
//   thread '<name>' (<system thread id>) failed at <file>:<line>:<column>:
//   <message>
//   note: run with `TRANSOM_BACKTRACE=1` environment variable to display a backtrace
//
// with the hint line on the process's first report only (the backtrace itself instead of the
// hint when TRANSOM_BACKTRACE is set to anything but "0"). Paths use the platform's separator.

#include <source_location>
#include <string>
#include <string_view>

#include "transom/error.hpp"

namespace transom {

// Writes the calling thread's failure report and ends that thread: a thread started with
// `spawn_thread` ends with this failure as its result; on the main thread `run_main` returns 101.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// The value of a result that must hold one; otherwise a failure report whose message is
// "conversion failed: " and the error's debug form.
template <class T>
[[nodiscard]] T expect_value(result<T>&& r, std::source_location where = std::source_location::current()) {
  if (!r) fatal("conversion failed: " + debug_string(r.error()), where);
  return std::move(*r);
}

// Runs the process's main work on the main thread and returns the process's exit code: 0 when
// `body` returns, 101 when it ends in a failure report. Before `body` it names the calling
// thread "main", gives any closed standard stream a null device, and makes exhausted memory end
// the process at once with "memory allocation of N bytes failed".
[[nodiscard]] int run_main(void (*body)());

// Writes `text` to the standard error stream as one write; dropped silently when there is none.
void write_stderr(std::string_view text) noexcept;

// The calling thread's name as failure reports show it ("<unnamed>" when it has none).
[[nodiscard]] std::string_view current_thread_name() noexcept;

}  // namespace transom
