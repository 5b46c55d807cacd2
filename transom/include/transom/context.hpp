#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "transom/acl.hpp"
#include "transom/assets.hpp"
#include "transom/config.hpp"
#include "transom/image.hpp"
#include "transom/package_info.hpp"

namespace transom {

// Everything a program hands the shell: what to show and what the page may do. Moved into the
// shell's build step, which owns it from then on.
struct context {
  transom::config config;
  std::unique_ptr<transom::assets> assets;
  std::optional<image> default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  transom::package_info package_info;
  acl::authority authority;
  std::optional<std::vector<std::string_view>> extra_page_scripts;
};

}  // namespace transom
