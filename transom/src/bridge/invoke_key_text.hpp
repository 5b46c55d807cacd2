#pragma once

#include <string_view>

#include "transom/invoke_key.hpp"

namespace transom::detail {

// The key's text, for the one place that needs it: the bridge script that carries it into the
// page. Nothing else includes this header.
struct invoke_key_text {
  [[nodiscard]] static std::string_view of(const invoke_key& key) noexcept {
    return {key.m_text.data(), key.m_text.size()};
  }
};

}  // namespace transom::detail
