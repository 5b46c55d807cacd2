// Process facts on Windows.

#include <windows.h>

#include <string>

#include "platform.hpp"
#include "win32/text.hpp"

namespace transom::detail {

namespace {

// Static initialisation runs on the thread that enters the program: the main thread.
const DWORD g_main_thread_id = ::GetCurrentThreadId();

}  // namespace

std::optional<std::filesystem::path> current_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

result<void> set_environment_variable(const std::string& name, const std::filesystem::path& value) {
  if (!::SetEnvironmentVariableW(win32::widen(name).c_str(), value.wstring().c_str()))
    return make_os_error(static_cast<int>(::GetLastError()));
  return {};
}

bool on_main_thread() noexcept { return ::GetCurrentThreadId() == g_main_thread_id; }

}  // namespace transom::detail
