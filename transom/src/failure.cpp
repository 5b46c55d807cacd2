#include "transom/failure.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "failure_internal.hpp"
#include "transom/thread.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace transom {

namespace {

thread_local std::string t_thread_name;
std::atomic<bool> g_first_report_claimed{false};

bool backtraces_on() noexcept {
  const char* value = std::getenv("TRANSOM_BACKTRACE");
  return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

std::string platform_path(std::string_view path) {
  std::string out(path);
#ifdef _WIN32
  for (char& c : out)
    if (c == '/') c = '\\';
#endif
  return out;
}

#ifndef _WIN32
// A closed standard stream would let the next file or socket the process opens take its number,
// and failure reports would then be written into it.
void give_closed_standard_streams_a_null_device() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}
#endif

}  // namespace

void write_stderr(std::string_view text) noexcept {
#ifdef _WIN32
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
#else
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no stream, or a stream that takes nothing: the text is dropped
    text.remove_prefix(static_cast<std::size_t>(n));
  }
#endif
}

std::string_view current_thread_name() noexcept {
  return t_thread_name.empty() ? std::string_view("<unnamed>") : std::string_view(t_thread_name);
}

namespace detail {

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }

bool claim_first_report() noexcept { return !g_first_report_claimed.exchange(true); }

unsigned long long current_system_thread_id() noexcept {
#ifdef _WIN32
  return ::GetCurrentThreadId();
#else
  return static_cast<unsigned long long>(::gettid());
#endif
}

void write_backtrace_or_hint(bool first) noexcept {
  if (backtraces_on()) {
#ifdef _WIN32
    void* frames[62];
    const USHORT n = ::RtlCaptureStackBackTrace(1, 62, frames, nullptr);
    char line[64];
    write_stderr("stack backtrace:\n");
    for (USHORT i = 0; i < n; ++i) {
      const int len = std::snprintf(line, sizeof line, "  %2u: %p\n", static_cast<unsigned>(i), frames[i]);
      if (len > 0) write_stderr(std::string_view(line, static_cast<std::size_t>(len)));
    }
#else
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    write_stderr("stack backtrace:\n");
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
#endif
    return;
  }
  if (first) write_stderr("note: run with `TRANSOM_BACKTRACE=1` environment variable to display a backtrace\n");
}

void write_failure_report(std::string_view message, std::source_location where) noexcept {
  try {
    std::string report = "\nthread '";
    report += current_thread_name();
    report += "' (";
    report += std::to_string(current_system_thread_id());
    report += ") failed at ";
    report += platform_path(where.file_name());
    report += ':';
    report += std::to_string(where.line());
    report += ':';
    report += std::to_string(where.column());
    report += ":\n";
    report += message;
    report += '\n';
    write_stderr(report);
  } catch (...) {
    write_stderr("\nfailure report could not be formatted\n");
  }
  write_backtrace_or_hint(claim_first_report());
}

void resume_failure(std::string message) { throw failure_unwind{std::move(message)}; }

std::optional<thread_failure> run_thread_body(const std::string& name, std::move_only_function<void()> work) {
  set_current_thread_name(name);
  try {
    work();
    return std::nullopt;
  } catch (failure_unwind& unwind) {
    return thread_failure{std::move(unwind.message)};
  } catch (const std::exception& e) {
    std::string message = std::string("uncaught exception: ") + e.what();
    write_failure_report(message, std::source_location::current());
    return thread_failure{std::move(message)};
  } catch (...) {
    write_failure_report("uncaught exception", std::source_location::current());
    return thread_failure{"uncaught exception"};
  }
}

}  // namespace detail

void fatal(std::string_view message, std::source_location where) {
  detail::write_failure_report(message, where);
  detail::resume_failure(std::string(message));
}

int run_main(void (*body)()) {
#ifndef _WIN32
  give_closed_standard_streams_a_null_device();
#endif
  detail::install_allocation_failure_handler();
  detail::set_current_thread_name("main");
  detail::name_main_thread_for_system();
  auto failure = detail::run_thread_body("main", body);
  return failure ? 101 : 0;
}

}  // namespace transom
