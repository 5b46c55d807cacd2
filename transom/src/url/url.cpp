// transom::url's getters, origin and comparison.

#include "transom/url.hpp"

#include <array>
#include <utility>

#include "url/record.hpp"

namespace transom {

namespace detail {

namespace {

struct special_scheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

// Matched by exact, case-sensitive comparison, so "HTTP" is not special here.
constexpr std::array<special_scheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const special_scheme* find_special(std::string_view scheme) noexcept {
  for (const auto& entry : special_schemes) {
    if (entry.name == scheme) return &entry;
  }
  return nullptr;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  const special_scheme* entry = find_special(scheme);
  // file is special but has no default port, so an unknown scheme and file both give nullopt.
  return entry ? entry->default_port : std::nullopt;
}

bool is_special_scheme(std::string_view scheme) noexcept { return find_special(scheme) != nullptr; }

}  // namespace detail

namespace {

std::string_view range(const std::string& text, std::size_t begin, std::size_t end) noexcept {
  return std::string_view(text).substr(begin, end - begin);
}

}  // namespace

std::string_view url::scheme() const noexcept { return range(m_href, 0, m_scheme_end); }

std::string url::protocol() const { return std::string(scheme()) + ':'; }

std::string_view url::username() const noexcept { return range(m_href, m_username_begin, m_username_end); }

std::string_view url::password() const noexcept { return range(m_href, m_password_begin, m_password_end); }

std::string_view url::host() const noexcept {
  if (m_host_kind == url_host_kind::none) return {};
  return range(m_href, m_host_begin, m_path_begin);
}

std::string_view url::hostname() const noexcept { return range(m_href, m_host_begin, m_host_end); }

std::string_view url::port() const noexcept {
  if (!m_port) return {};
  // The +1 skips the ':' after the hostname; the digits run up to the path.
  return range(m_href, m_host_end + 1, m_path_begin);
}

std::string_view url::pathname() const noexcept {
  const std::size_t end = m_query_begin != npos ? m_query_begin : m_fragment_begin != npos ? m_fragment_begin : m_href.size();
  return range(m_href, m_path_begin, end);
}

std::optional<std::string_view> url::query() const noexcept {
  if (m_query_begin == npos) return std::nullopt;
  const std::size_t end = m_fragment_begin != npos ? m_fragment_begin : m_href.size();
  // The +1 drops the '?', so "?" alone yields an empty but present query.
  return range(m_href, m_query_begin + 1, end);
}

std::optional<std::string_view> url::fragment() const noexcept {
  if (m_fragment_begin == npos) return std::nullopt;
  return range(m_href, m_fragment_begin + 1, m_href.size());
}

std::string_view url::search() const noexcept {
  const auto text = query();
  // An empty or absent query both give "" rather than "?". Otherwise the slice starts at the '?'
  // and keeps it.
  if (!text || text->empty()) return {};
  return range(m_href, m_query_begin, m_query_begin + 1 + text->size());
}

std::string_view url::hash() const noexcept {
  const auto text = fragment();
  // As with search, a bare "#" gives "" while a nonempty fragment keeps its '#'.
  if (!text || text->empty()) return {};
  return range(m_href, m_fragment_begin, m_href.size());
}

std::optional<std::uint16_t> url::port_or_default() const noexcept {
  // An explicit port wins; otherwise the scheme's default is used, which is nullopt for file and
  // for non-special schemes.
  return m_port ? m_port : detail::default_port(scheme());
}

bool url::is_special() const noexcept { return detail::is_special_scheme(scheme()); }

std::string url::origin() const {
  const std::string_view own_scheme = scheme();
  if (own_scheme == "blob") {
    // A blob: URL made by a page carries that page's address in its path.
    const auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  // blob is checked first because it is not special and would otherwise always land here.
  if (own_scheme == "file" || !is_special()) return "null";
  std::string out(own_scheme);
  out += "://";
  out += host();
  return out;
}

// Two urls are equal only when href and every stored offset, the port, the host kind and the
// opaque flag all agree.
bool operator==(const url& a, const url& b) noexcept {
  return a.m_href == b.m_href && a.m_scheme_end == b.m_scheme_end && a.m_username_begin == b.m_username_begin &&
         a.m_username_end == b.m_username_end && a.m_password_begin == b.m_password_begin &&
         a.m_password_end == b.m_password_end && a.m_host_begin == b.m_host_begin && a.m_host_end == b.m_host_end &&
         a.m_path_begin == b.m_path_begin && a.m_query_begin == b.m_query_begin &&
         a.m_fragment_begin == b.m_fragment_begin && a.m_port == b.m_port && a.m_host_kind == b.m_host_kind &&
         a.m_opaque_path == b.m_opaque_path;
}

}  // namespace transom
