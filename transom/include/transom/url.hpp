#pragma once

// Web addresses, parsed and serialized the way web engines read them (the WHATWG URL Standard's
// basic URL parser, without encoding override), so that the shell and the engine agree on a
// page's scheme, host and port.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transom/error.hpp"

namespace transom {

namespace detail {
struct url_codec;
}

// What a URL's host is.
enum class url_host_kind : std::uint8_t {
  none,    // no host: "mailto:x", "sc:/path"
  empty,   // the empty host: "file:///etc", "sc:///x"
  domain,  // a lower-case ASCII domain of a special URL: "planner.tavelo.cloud"
  ipv4,    // "127.0.0.1", written in dotted decimal whatever the input's number forms
  ipv6,    // "[::1]", written compressed and in brackets
  opaque,  // the host of a non-special URL, percent-encoded but otherwise as written
};

// An absolute URL. Immutable once parsed; every getter is a view into href() or a value made
// from it. Safe to read from several threads at once.
class url {
 public:
  // Parses `input` (UTF-8; invalid sequences read as U+FFFD), resolved against `base` when given.
  // Fails with error_kind::parse and a reason when the input is not a valid URL; also fails for
  // domains that need internationalised-domain processing (non-ASCII, or an "xn--" label),
  // which this parser does not implement. Never throws for bad input.
  [[nodiscard]] static result<url> parse(std::string_view input, const url* base = nullptr);

  // Resolves `reference` against this URL: parse(reference, this).
  [[nodiscard]] result<url> join(std::string_view reference) const;

  // The URL's serialization.
  [[nodiscard]] const std::string& href() const noexcept { return m_href; }

  // The ASCII serialization of the URL's origin: "https://host[:port]" for http, https, ws, wss
  // and ftp; the inner URL's origin for blob: URLs over http or https; "null" (an opaque
  // origin) for everything else, file: URLs included.
  [[nodiscard]] std::string origin() const;

  // The parts, with the values of the URL API's getters of the same names.
  [[nodiscard]] std::string_view scheme() const noexcept;  // "https"
  [[nodiscard]] std::string protocol() const;              // "https:"
  [[nodiscard]] std::string_view username() const noexcept;
  [[nodiscard]] std::string_view password() const noexcept;
  [[nodiscard]] std::string_view host() const noexcept;      // hostname and ":port" when it has one
  [[nodiscard]] std::string_view hostname() const noexcept;  // "" when there is no host
  [[nodiscard]] std::string_view port() const noexcept;      // "" when none or the default
  [[nodiscard]] std::string_view pathname() const noexcept;
  [[nodiscard]] std::string_view search() const noexcept;  // "" or "?query"
  [[nodiscard]] std::string_view hash() const noexcept;    // "" or "#fragment"

  [[nodiscard]] url_host_kind host_kind() const noexcept { return m_host_kind; }
  // The explicit port, when it is not the scheme's default (a default port is never stored).
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept { return m_port; }
  // The explicit port, else the default port of a special scheme (80, 443, 21), else none.
  [[nodiscard]] std::optional<std::uint16_t> port_or_default() const noexcept;

  // Special schemes: ftp, file, http, https, ws, wss.
  [[nodiscard]] bool is_special() const noexcept;
  // True for URLs like "mailto:x" or "data:,x" whose path is one opaque string.
  [[nodiscard]] bool has_opaque_path() const noexcept { return m_opaque_path; }
  // The query and fragment as stored: absent differs from empty ("http://h/?" has an empty query).
  [[nodiscard]] std::optional<std::string_view> query() const noexcept;
  [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;

  // Equal records: every part equal, absent and empty parts told apart.
  friend bool operator==(const url& a, const url& b) noexcept;

 private:
  friend struct detail::url_codec;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  url() = default;

  // m_href holds the serialization; the parts are ranges of it:
  //   scheme ":" ["//" [username [":" password] "@"] hostname [":" port]] ["/."] path ["?" query] ["#" fragment]
  std::string m_href;
  std::size_t m_scheme_end = 0;      // the ':' after the scheme
  std::size_t m_username_begin = 0;
  std::size_t m_username_end = 0;
  std::size_t m_password_begin = 0;  // after the ':' when there is a password
  std::size_t m_password_end = 0;
  std::size_t m_host_begin = 0;
  std::size_t m_host_end = 0;        // the ':' before the port, or the path's start
  std::size_t m_path_begin = 0;
  std::size_t m_query_begin = npos;     // the '?' when there is a query
  std::size_t m_fragment_begin = npos;  // the '#' when there is a fragment
  std::optional<std::uint16_t> m_port;
  url_host_kind m_host_kind = url_host_kind::none;
  bool m_opaque_path = false;
};

}  // namespace transom
