#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transom/error.hpp"

namespace transom {

class url {
 public:
  [[nodiscard]] static result<url> parse(std::string_view input, const url* base = nullptr);
  [[nodiscard]] result<url> join(std::string_view reference) const { return parse(reference, this); }
  [[nodiscard]] const std::string& href() const noexcept { return m_href; }
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::string_view scheme() const { return m_scheme; }
  [[nodiscard]] std::string protocol() const { return m_scheme + ':'; }
  [[nodiscard]] std::string_view hostname() const { return m_host; }
  [[nodiscard]] std::string_view pathname() const { return m_path; }
  [[nodiscard]] std::optional<std::uint16_t> port_number() const { return m_port; }
  [[nodiscard]] std::optional<std::uint16_t> port_or_default() const;
  [[nodiscard]] bool is_special() const noexcept;
  friend bool operator==(const url& a, const url& b) { return a.m_href == b.m_href; }

 private:
  std::string m_href, m_scheme, m_host, m_path;
  std::optional<std::uint16_t> m_port;
};

}  // namespace transom
