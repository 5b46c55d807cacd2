#include "transom/error.hpp"

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace transom {

std::string_view to_string(error_kind kind) noexcept {
  switch (kind) {
    case error_kind::invalid_argument: return "invalid argument";
    case error_kind::parse: return "parse error";
    case error_kind::system: return "os error";
    case error_kind::runtime: return "runtime error";
    case error_kind::webview: return "webview error";
    case error_kind::plugin: return "plugin error";
    case error_kind::not_found: return "not found";
  }
  return "error";
}

namespace {

std::string_view os_kind_name(int code) {
#ifdef _WIN32
  switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out_of_memory";
    case ERROR_INVALID_PARAMETER: return "invalid_input";
    case ERROR_ACCESS_DENIED: return "permission_denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "not_found";
    default: return "uncategorized";
  }
#else
  switch (code) {
    case EAGAIN: return "would_block";
    case ENOMEM: return "out_of_memory";
    case EINVAL: return "invalid_input";
    case EPERM:
    case EACCES: return "permission_denied";
    case ENOENT: return "not_found";
    case EEXIST: return "already_exists";
    case EINTR: return "interrupted";
    default: return "uncategorized";
  }
#endif
}

std::string os_message(int code) {
#ifdef _WIN32
  char buffer[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown error" : text;
#else
  char buffer[256] = {};
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  return ::strerror_r(code, buffer, sizeof buffer);
#endif
}

}  // namespace

std::string debug_string(const error& e) {
  if (e.kind == error_kind::system && e.os_code) {
    std::string out = "os error " + std::to_string(*e.os_code) + " (" + std::string(os_kind_name(*e.os_code)) + "): ";
    out += e.message;
    return out;
  }
  std::string out(to_string(e.kind));
  out += ": ";
  out += e.message;
  out += " (at ";
  out += e.where.file_name();
  out += ':';
  out += std::to_string(e.where.line());
  out += ')';
  return out;
}

std::unexpected<error> make_os_error(int code, std::source_location where) {
  return std::unexpected(error{error_kind::system, os_message(code), where, code});
}

}  // namespace transom
