#pragma once

// Process-wide parts of failure reporting shared by the thread facility, the allocation-failure
// handler and the event loops.

#include <source_location>
#include <string>
#include <string_view>

namespace transom::detail {

// What `fatal` throws to unwind the failing thread after its report is written. Caught only by
// thread bodies, `run_main` and the event loops' dispatch boundaries.
struct failure_unwind {
  std::string message;
};

void set_current_thread_name(std::string name);

// Writes one failure report for the calling thread (with the hint on the process's first).
void write_failure_report(std::string_view message, std::source_location where) noexcept;

// Unwinds the calling thread with a failure whose report has already been written elsewhere
// (the event loop re-raises a failure caught at a dispatch this way).
[[noreturn]] void resume_failure(std::string message);

// Claims the "first report" mark; true exactly once per process.
[[nodiscard]] bool claim_first_report() noexcept;

// The backtrace hint or, with backtraces on, the backtrace; written straight to standard error.
void write_backtrace_or_hint(bool first) noexcept;

// Makes exhausted memory end the process through the allocation-failure path.
void install_allocation_failure_handler() noexcept;

// Gives the main thread its name for the system where that is harmless (on Linux the main
// thread's system name is the process name, so it is left alone).
void name_main_thread_for_system() noexcept;

// The system identifier of the calling thread.
[[nodiscard]] unsigned long long current_system_thread_id() noexcept;

}  // namespace transom::detail
