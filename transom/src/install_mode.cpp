#include "platform.hpp"
#include "transom/bundle.hpp"

namespace transom {

result<void> apply_webview_install_mode(const webview_install_mode& mode) {
  const auto* fixed = std::get_if<install_mode::fixed_runtime>(&mode);
  if (!fixed) return {};
  const auto executable = detail::current_executable_path();
  if (!executable || !executable->has_parent_path()) return {};
  // An absolute configured path replaces the folder, as a path join does.
  return detail::set_environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", executable->parent_path() / fixed->path);
}

}  // namespace transom
