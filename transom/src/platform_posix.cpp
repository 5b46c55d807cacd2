#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform.hpp"

namespace transom::detail {

std::optional<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

result<void> set_environment_variable(const std::string& name, const std::filesystem::path& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return make_os_error(errno);
  return {};
}

bool on_main_thread() noexcept { return ::gettid() == ::getpid(); }

}  // namespace transom::detail
