#pragma once

// Test helpers for the bridge.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/script.hpp"
#include "transom/invoke_key.hpp"

namespace bridge_test {

// The key's text as the one place that carries it, the bridge script, holds it.
inline std::string key_text(const transom::invoke_key& key) {
  const std::string script =
      transom::detail::make_bridge_scripts(key, transom::detail::bridge_transport::webview2_web_message).page;
  constexpr std::string_view marker = "const key = ";
  const auto start = script.find(marker) + marker.size();
  const auto end = script.find(';', start);
  return nlohmann::json::parse(script.substr(start, end - start)).get<std::string>();
}

}  // namespace bridge_test
