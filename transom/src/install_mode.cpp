#include "platform.hpp"
#include "transom/bundle.hpp"

namespace transom {

namespace {

// `path` taken relative to `folder`; an absolute path stands for itself. operator/ does this, but
// libstdc++ on Windows does not count a network path (\\server\share\...) as absolute and would
// put the folder's drive in front of it.
std::filesystem::path joined_onto(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const auto& text = path.native();
  const auto separator = [](auto c) { return c == '/' || c == std::filesystem::path::preferred_separator; };
  if (text.size() >= 2 && separator(text[0]) && separator(text[1])) return path;
  return folder / path;
}

}  // namespace

result<void> apply_webview_install_mode(const webview_install_mode& mode) {
  if (!std::holds_alternative<install_mode::fixed_runtime>(mode)) return {};
  return apply_webview_install_mode(mode, detail::current_executable_path());
}

result<void> apply_webview_install_mode(const webview_install_mode& mode,
                                        const std::optional<std::filesystem::path>& executable) {
  const auto* fixed = std::get_if<install_mode::fixed_runtime>(&mode);
  if (!fixed) return {};
  if (!executable || !executable->has_parent_path()) return {};
  return detail::set_environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                          joined_onto(executable->parent_path(), fixed->path));
}

}  // namespace transom
