#pragma once

// Semantic versions (semver 2.0.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].

#include <cstdint>
#include <string>
#include <string_view>

#include "transom/error.hpp"

namespace transom {

struct semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // dot-separated identifiers, empty when none
  std::string build_metadata;  // dot-separated identifiers, empty when none

  // Parses the whole text; errors are error_kind::parse with the reason.
  [[nodiscard]] static result<semver> parse(std::string_view text);

  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const semver&, const semver&) = default;
};

}  // namespace transom
