#pragma once

#include <optional>

#include "transom/assets.hpp"
#include "transom/context.hpp"

namespace tavelo {

// The package information: a second copy of the product name, the parsed version and three
// constant texts.
[[nodiscard]] transom::package_info make_package_info();

// The empty asset set: no files, no content-security hashes.
[[nodiscard]] transom::embedded_assets make_asset_set();

// Builds the application context into `place` from compiled-in constants, taking `assets` over.
// Ends the calling thread with a failure report if a constant does not convert; `place` is then
// left empty.
void build_application_context(std::optional<transom::context>& place, transom::embedded_assets assets);

}  // namespace tavelo
