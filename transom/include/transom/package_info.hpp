#pragma once

#include <string>
#include <string_view>

#include "transom/semver.hpp"

namespace transom {

// What the shell tells about the package it runs.
struct package_info {
  std::string name;
  semver version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;  // e.g. "tavelo-planner"
};

}  // namespace transom
