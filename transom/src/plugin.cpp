#include "plugin.hpp"

namespace transom::detail {

result<void> plugin_registry::add(std::unique_ptr<plugin> p, const nlohmann::json& settings) {
  if (auto ok = p->initialize(settings); !ok) return ok;
  m_plugins.push_back(std::move(p));
  return {};
}

plugin* plugin_registry::find(std::string_view name) const noexcept {
  for (const auto& p : m_plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

std::vector<std::string> plugin_registry::names() const {
  std::vector<std::string> out;
  out.reserve(m_plugins.size());
  for (const auto& p : m_plugins) out.emplace_back(p->name());
  return out;
}

namespace {

class builtin_group final : public plugin {
 public:
  explicit builtin_group(std::string_view name) : m_name(name) {}
  std::string_view name() const noexcept override { return m_name; }
  result<void> initialize(const nlohmann::json&) override { return {}; }
  std::optional<invoke_reply> handle(const invoke_request&) override { return std::nullopt; }

 private:
  std::string m_name;
};

}  // namespace

std::unique_ptr<plugin> make_builtin_group(std::string_view name) { return std::make_unique<builtin_group>(name); }

}  // namespace transom::detail
