#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "transom/error.hpp"

namespace transom::detail {

// The running executable's full path, or nothing when the system cannot tell.
[[nodiscard]] std::optional<std::filesystem::path> current_executable_path();

// Sets a variable of the process environment.
[[nodiscard]] result<void> set_environment_variable(const std::string& name, const std::filesystem::path& value);

// Whether the calling thread is the process's main thread.
[[nodiscard]] bool on_main_thread() noexcept;

}  // namespace transom::detail
