#pragma once

// Plug-ins: named command groups the bridge dispatches to.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "transom/error.hpp"

namespace transom::detail {

struct invoke_request {
  std::string_view command;  // the command within the plug-in
  const nlohmann::json& payload;
  const std::map<std::string, std::string, std::less<>>& headers;
};

// A command's answer: a value, or the error text the page's promise is rejected with.
using invoke_reply = std::expected<nlohmann::json, std::string>;

class plugin {
 public:
  virtual ~plugin() = default;
  [[nodiscard]] virtual std::string_view name() const noexcept = 0;
  // Called once, before the plug-in is added, with its entry of the plug-in settings (null when
  // there is none).
  [[nodiscard]] virtual result<void> initialize(const nlohmann::json& settings) = 0;
  // The answer to `request`, or nothing when the plug-in has no such command.
  [[nodiscard]] virtual std::optional<invoke_reply> handle(const invoke_request& request) = 0;
};

class plugin_registry {
 public:
  // Initialises `p` with `settings`, then adds it. Errors: the plug-in's own.
  [[nodiscard]] result<void> add(std::unique_ptr<plugin> p, const nlohmann::json& settings);
  [[nodiscard]] plugin* find(std::string_view name) const noexcept;
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::vector<std::unique_ptr<plugin>> m_plugins;
};

// A built-in command group whose commands this shell does not serve: every command sent to it
// is unknown.
[[nodiscard]] std::unique_ptr<plugin> make_builtin_group(std::string_view name);

}  // namespace transom::detail
