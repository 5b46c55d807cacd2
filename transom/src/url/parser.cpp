// The basic URL parser: one state machine over the prepared input, filling in a url_record.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "transom/url.hpp"
#include "url/ascii.hpp"
#include "url/host.hpp"
#include "url/input.hpp"
#include "url/percent_encode.hpp"
#include "url/record.hpp"

namespace transom {

namespace detail {

namespace {

// Each loop pass dispatches on one state. A state hands the current code point to the next state
// by decrementing pointer, so it is read again.
enum class parser_state {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Input bytes come through an unsigned char cast and lie in 0 to 255, so -1 never collides with a
// real byte.
constexpr int eof = -1;

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view text) noexcept {
  // "C|" also counts; the path state rewrites the bar to ':' when the drive is the first segment.
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) noexcept {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// A drive letter that stands alone or is followed by / \ ? or #.
bool starts_with_windows_drive_letter(std::string_view text) noexcept {
  // "C:" and "C:/x" qualify, but "C:x" does not, so such text is still treated as relative to the
  // base path.
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char next = text[2];
  return next == '/' || next == '\\' || next == '?' || next == '#';
}

bool is_single_dot_segment(std::string_view segment) noexcept {
  // The comparison ignores ASCII case, so "%2E" also counts as a dot.
  return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) noexcept {
  return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
         equals_ascii_case_insensitive(segment, "%2e.") || equals_ascii_case_insensitive(segment, "%2e%2e");
}

// The first segment of a serialized list path ("/a/b" gives "a"), or none for the empty list.
std::optional<std::string_view> first_segment(std::string_view path) noexcept {
  if (path.empty()) return std::nullopt;
  // The path starts with '/', so the search begins at index 1; "/a/b" finds 2 and yields "a",
  // while "/a" finds nothing and yields "a".
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Removes the path's last segment, except a file URL's lone drive letter ("/C:").
void shorten_path(url_record& url) {
  // Only a single-segment file path is protected, so "/C:" stays unchanged while "/C:/x" becomes
  // "/C:".
  if (url.scheme == "file" && url.path.find('/', 1) == std::string::npos) {
    if (const auto first = first_segment(url.path); first && is_normalized_windows_drive_letter(*first)) return;
  }
  // The path is cut at its last slash: "/a/b" becomes "/a" and "/a" becomes "". An empty path is
  // left unchanged.
  if (const std::size_t slash = url.path.rfind('/'); slash != std::string::npos) url.path.erase(slash);
}

// The port text's value, or none above 65535.
std::optional<std::uint16_t> port_value(std::string_view digits) noexcept {
  // Checking after every digit keeps value bounded: "0080" gives 80, and "65536" fails on its last
  // digit. Callers pass only ASCII digits.
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The default argument captures the caller's location, so each error records where in the parser
// it was raised.
[[nodiscard]] std::unexpected<error> failure(std::string message,
                                             std::source_location where = std::source_location::current()) {
  return make_error(error_kind::parse, std::move(message), where);
}

// Returns a record or the first parse failure. When base is not null, states that take over base
// fields read them through base.
result<url_record> run_state_machine(std::string_view input, const url_record* base) {
  url_record url;
  parser_state state = parser_state::scheme_start;
  std::string buffer;
  bool special = false;  // whether url's scheme is special, kept up to date with url.scheme
  // Once set, a later '@' means the earlier one belonged to the credentials.
  bool at_sign_seen = false;
  // Set while the host text is between '[' and ']', so the colons of an IPv6 address are not taken
  // as a port separator.
  bool inside_brackets = false;
  // Once a ':' has split the credentials, every later credential text goes to the password.
  bool password_token_seen = false;

  // pointer is signed because a state may set it to -1 to restart; the loop's ++pointer then
  // brings it back to 0.
  const auto length = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t pointer = 0;
  // The input after the current code point.
  auto remaining = [&]() -> std::string_view {
    // At pointer == length this gives an empty view instead of reading past the end.
    return pointer + 1 <= length ? input.substr(static_cast<std::size_t>(pointer + 1)) : std::string_view{};
  };
  // The input from the current code point on.
  auto from_pointer = [&]() -> std::string_view {
    return pointer <= length ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view{};
  };
  auto set_scheme = [&](std::string scheme) {
    url.scheme = std::move(scheme);
    special = is_special_scheme(url.scheme);
  };
  auto begin_query = [&] {
    url.query.emplace();
    state = parser_state::query;
  };
  auto begin_fragment = [&] {
    url.fragment.emplace();
    state = parser_state::fragment;
  };
  // After the base's path and query were taken over: a query or a fragment replaces the base's
  // from there on; anything else is a path relative to the base's, of which `trim` drops what
  // the reference replaces.
  auto continue_after_base_path = [&](int c, auto&& trim) {
    if (c == '?') {
      begin_query();
    } else if (c == '#') {
      begin_fragment();
    } else if (c != eof) {
      url.query.reset();
      trim();
      state = parser_state::path;
      --pointer;
    }
  };
  // Takes over only the authority; the path and query are set by the caller.
  auto copy_authority_from_base = [&] {
    url.username = base->username;
    url.password = base->password;
    url.host = base->host;
    url.port = base->port;
  };

  for (;; ++pointer) {
    const int c = pointer < length ? static_cast<unsigned char>(input[static_cast<std::size_t>(pointer)]) : eof;
    const char ch = static_cast<char>(c);
    // The end of an authority, a host or a port.
    const bool ends_authority = c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\');

    switch (state) {
      case parser_state::scheme_start:
        if (c != eof && is_ascii_alpha(ch)) {
          buffer.push_back(to_ascii_lower(ch));
          state = parser_state::scheme;
        } else {
          state = parser_state::no_scheme;
          --pointer;
        }
        break;

      case parser_state::scheme:
        if (c != eof && (is_ascii_alphanumeric(ch) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(to_ascii_lower(ch));
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url.scheme == "file") {
            state = parser_state::file;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            state = parser_state::special_relative_or_authority;
          } else if (special) {
            state = parser_state::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            state = parser_state::path_or_authority;
            ++pointer;
          } else {
            url.opaque_path = true;
            state = parser_state::opaque_path;
          }
        } else {
          // Not a scheme after all: read the whole input again as a relative reference.
          buffer.clear();
          state = parser_state::no_scheme;
          // Restarting at -1 makes the loop's increment reread the input from its first code
          // point.
          pointer = -1;
        }
        break;

      case parser_state::no_scheme:
        // A base with an opaque path accepts only a fragment-only reference such as "#x".
        if (base == nullptr || (base->opaque_path && c != '#')) {
          return failure(base == nullptr ? "relative URL without a base" : "relative URL against a base with an opaque path");
        }
        if (base->opaque_path) {
          set_scheme(base->scheme);
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          begin_fragment();
        } else if (base->scheme != "file") {
          state = parser_state::relative;
          --pointer;
        } else {
          state = parser_state::file;
          --pointer;
        }
        break;

      case parser_state::special_relative_or_authority:
        // Two slashes start a fresh authority; anything else is resolved against the base,
        // including a single slash.
        if (c == '/' && remaining().starts_with('/')) {
          state = parser_state::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = parser_state::relative;
          --pointer;
        }
        break;

      case parser_state::path_or_authority:
        if (c == '/') {
          state = parser_state::authority;
        } else {
          state = parser_state::path;
          --pointer;
        }
        break;

      case parser_state::relative:
        set_scheme(base->scheme);
        if (c == '/' || (special && c == '\\')) {
          state = parser_state::relative_slash;
        } else {
          // With no leading slash, the base's authority, path and query are taken over before the
          // reference is applied.
          copy_authority_from_base();
          url.path = base->path;
          url.query = base->query;
          continue_after_base_path(c, [&] { shorten_path(url); });
        }
        break;

      case parser_state::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = parser_state::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = parser_state::authority;
        } else {
          copy_authority_from_base();
          state = parser_state::path;
          --pointer;
        }
        break;

      case parser_state::special_authority_slashes:
        state = parser_state::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case parser_state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = parser_state::authority;
          --pointer;
        }
        break;

      case parser_state::authority:
        if (c == '@') {
          // The earlier '@' is put back as "%40" in front of the text read since it, so it stays
          // part of the credentials.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          // Everything before the first ':' is the username, the rest the password.
          std::string_view credentials = buffer;
          if (!password_token_seen) {
            const std::size_t colon = credentials.find(':');
            percent_encode_into(url.username, credentials.substr(0, colon), encode_set::userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              credentials.remove_prefix(colon + 1);
            } else {
              credentials = {};
            }
          }
          percent_encode_into(url.password, credentials, encode_set::userinfo);
          buffer.clear();
        } else if (ends_authority) {
          if (at_sign_seen && buffer.empty()) return failure("credentials without a host");
          // Read the text after the credentials again, as the host.
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = parser_state::host;
        } else {
          buffer.push_back(ch);
        }
        break;

      case parser_state::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return failure("port without a host");
          // is_opaque is the inverse of special: non-special URLs get opaque-host parsing.
          auto host = parse_host(buffer, !special);
          if (!host) return std::unexpected(std::move(host.error()));
          url.host = std::move(*host);
          buffer.clear();
          state = parser_state::port;
        } else if (ends_authority) {
          --pointer;
          // Only special schemes require a host here.
          if (special && buffer.empty()) return failure("special URL without a host");
          auto host = parse_host(buffer, !special);
          if (!host) return std::unexpected(std::move(host.error()));
          url.host = std::move(*host);
          buffer.clear();
          state = parser_state::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(ch);
        }
        break;

      case parser_state::port:
        if (c != eof && is_ascii_digit(ch)) {
          buffer.push_back(ch);
        } else if (ends_authority) {
          if (!buffer.empty()) {
            const auto port = port_value(buffer);
            if (!port) return failure("port is above 65535");
            url.port = port == default_port(url.scheme) ? std::nullopt : port;
            buffer.clear();
          }
          state = parser_state::path_start;
          --pointer;
        } else {
          return failure("port holds a code point that is not a digit");
        }
        break;

      case parser_state::file:
        set_scheme("file");
        // The host starts out empty; the branches below replace it from the base or from
        // file_host.
        url.host = parsed_host{url_host_kind::empty, {}};
        if (c == '/' || c == '\\') {
          state = parser_state::file_slash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          continue_after_base_path(c, [&] {
            // A reference that starts with a drive letter replaces the base's whole path.
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
          });
        } else {
          state = parser_state::path;
          --pointer;
        }
        break;

      case parser_state::file_slash:
        if (c == '/' || c == '\\') {
          state = parser_state::file_host;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            // "file:/x" against "file:///C:/y" keeps the drive.
            const auto base_first = first_segment(base->path);
            // The base's drive is added only when the reference does not bring its own.
            if (!starts_with_windows_drive_letter(from_pointer()) && base_first &&
                is_normalized_windows_drive_letter(*base_first)) {
              url.path += '/';
              url.path += *base_first;
            }
          }
          state = parser_state::path;
          --pointer;
        }
        break;

      case parser_state::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host. The buffer
            // carries it over into the path state.
            state = parser_state::path;
          } else if (buffer.empty()) {
            url.host = parsed_host{url_host_kind::empty, {}};
            state = parser_state::path_start;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return std::unexpected(std::move(host.error()));
            if (host->kind == url_host_kind::domain && host->text == "localhost") {
              *host = parsed_host{url_host_kind::empty, {}};
            }
            url.host = std::move(*host);
            buffer.clear();
            state = parser_state::path_start;
          }
        } else {
          buffer.push_back(ch);
        }
        break;

      case parser_state::path_start:
        if (special) {
          state = parser_state::path;
          // A special path always gets a leading separator. A leading '/' or '\' is consumed as
          // that separator; any other code point is read again by the path state.
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c != eof) {
          state = parser_state::path;
          if (c != '/') --pointer;
        }
        break;

      case parser_state::path:
        if (c == eof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          // at_slash decides who writes the slash. After "..", a following segment brings its own
          // slash, but at the end a trailing "/" is added. So "/a/b/.." gives "/a/", and "/a/../c"
          // gives "/c".
          const bool at_slash = c == '/' || (special && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            if (!at_slash) url.path += '/';
          } else if (is_single_dot_segment(buffer)) {
            if (!at_slash) url.path += '/';
          } else {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          }
        } else {
          // Each byte is encoded on its own, so the bytes of a multibyte UTF-8 sequence pass
          // through one at a time.
          percent_encode_into(buffer, ch, encode_set::path);
        }
        break;

      case parser_state::opaque_path:
        if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded, so that the path does not
          // end in a space once those are gone.
          const std::string_view rest = remaining();
          url.path += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
        } else if (c != eof) {
          percent_encode_into(url.path, ch, encode_set::c0_control);
        }
        break;

      case parser_state::query:
        // Without an encoding override the query is UTF-8, so it can be encoded as it is read.
        if (c == '#') {
          begin_fragment();
        } else if (c != eof) {
          // Special schemes use their own query encode set.
          percent_encode_into(*url.query, ch, special ? encode_set::special_query : encode_set::query);
        }
        break;

      case parser_state::fragment:
        if (c != eof) percent_encode_into(*url.fragment, ch, encode_set::fragment);
        break;
    }

    // A state that steps back on eof leaves pointer below length, so the next pass delivers eof
    // again to the new state. The loop ends only after a state handles eof without stepping back.
    if (pointer >= length) break;
  }
  return url;
}

}  // namespace

}  // namespace detail

result<url> url::parse(std::string_view input, const url* base) {
  std::string storage;
  // prepared may point into storage, which therefore has to outlive the state machine run.
  const std::string_view prepared = detail::prepare_input(input, storage);
  std::optional<detail::url_record> base_record;
  // The base is converted to a separate record, so the state machine works on url_record alone.
  if (base != nullptr) base_record = detail::url_codec::record_of(*base);
  auto record = detail::run_state_machine(prepared, base_record ? &*base_record : nullptr);
  if (!record) return std::unexpected(std::move(record.error()));
  return detail::url_codec::serialize(*record);
}

result<url> url::join(std::string_view reference) const { return parse(reference, this); }

}  // namespace transom
