// Minimal stand-in until the full parser lands: absolute http(s) addresses and simple joins.
#include "transom/url.hpp"

#include <charconv>

namespace transom {

std::optional<std::uint16_t> url::port_or_default() const {
  if (m_port) return m_port;
  // Only http and https have defaults here.
  if (m_scheme == "https") return 443;
  if (m_scheme == "http") return 80;
  return std::nullopt;
}

bool url::is_special() const noexcept { return m_scheme == "http" || m_scheme == "https" || m_scheme == "file"; }

std::string url::origin() const {
  std::string o = m_scheme + "://" + m_host;
  if (m_port) o += ':' + std::to_string(*m_port);
  return o;
}

result<url> url::parse(std::string_view input, const url* base) {
  auto colon = input.find("://");
  if (colon == std::string_view::npos) {
    if (!base) return make_error(error_kind::parse, "relative URL without a base");
    url u = *base;
    std::string path;
    if (!input.empty() && input.front() == '/') {
      path = std::string(input);
    } else {
      std::string_view dir = u.m_path;
      // Keeps everything up to the last '/': base path "/a/b.html" with "c.js" gives "/a/c.js". A
      // path without '/' gives an empty prefix, since npos + 1 wraps to 0.
      dir = dir.substr(0, dir.rfind('/') + 1);
      std::string_view ref = input;
      // Only one leading "./" is removed.
      if (ref.starts_with("./")) ref.remove_prefix(2);
      path = std::string(dir) + std::string(ref);
    }
    u.m_path = path;
    // href is rebuilt from the base's origin and the new path.
    u.m_href = u.origin() + path;
    return u;
  }
  url u;
  u.m_scheme = std::string(input.substr(0, colon));
  if (u.m_scheme.empty()) return make_error(error_kind::parse, "empty scheme");
  std::string_view rest = input.substr(colon + 3);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // Without a '/' after the authority, the path defaults to "/".
  u.m_path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (auto pc = authority.find(':'); pc != std::string_view::npos) {
    std::uint16_t port = 0;
    auto p = authority.substr(pc + 1);
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    // The whole remainder must be digits that fit in 16 bits, so "70000" and an empty port both
    // fail.
    if (ec != std::errc{} || end != p.data() + p.size()) return make_error(error_kind::parse, "invalid port number");
    authority = authority.substr(0, pc);
    if (port != u.port_or_default()) u.m_port = port;
  }
  if (authority.empty()) return make_error(error_kind::parse, "empty host");
  for (char c : authority)
    if (c == ' ' || c == '<' || c == '>' || c == '%') return make_error(error_kind::parse, "invalid domain character");
  u.m_host = std::string(authority);
  u.m_href = u.origin() + u.m_path;
  return u;
}

}  // namespace transom
