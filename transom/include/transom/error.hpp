#pragma once

#include <expected>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace transom {

// The broad class of a failure, for callers that branch on it.
enum class error_kind {
  invalid_argument,  // a caller handed transom something it cannot use
  parse,             // a text (URL, version, message) did not parse
  system,            // the operating system refused; `os_code` holds its code
  runtime,           // the windowing runtime could not be created or used
  webview,           // the web engine failed
  plugin,            // a plug-in could not be initialised
  not_found,         // nothing under the asked-for name
};

[[nodiscard]] std::string_view to_string(error_kind kind) noexcept;

// A failure as it crosses transom's interface: what kind, what happened, where it arose.
struct error {
  error_kind kind;
  std::string message;
  std::source_location where;
  std::optional<int> os_code;  // set for system errors: errno on Linux, GetLastError/HRESULT on Windows
};

// The error's debug form, as failure reports show it, e.g.
//   parse error: invalid port number (at transom/src/url/parser.cpp:120)
//   os error 11 (would_block): Resource temporarily unavailable
[[nodiscard]] std::string debug_string(const error& e);

template <class T>
using result = std::expected<T, error>;

[[nodiscard]] inline std::unexpected<error> make_error(
    error_kind kind, std::string message,
    std::source_location where = std::source_location::current()) {
  return std::unexpected(error{kind, std::move(message), where, std::nullopt});
}

// A system error from an errno / GetLastError value, with the system's own message text.
[[nodiscard]] std::unexpected<error> make_os_error(
    int code, std::source_location where = std::source_location::current());

}  // namespace transom
