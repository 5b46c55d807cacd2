#include "transom/semver.hpp"

#include <charconv>

namespace transom {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (!is_digits(part)) return make_error(error_kind::parse, std::string(what) + " is not a number");
  if (part.size() > 1 && part.front() == '0')
    return make_error(error_kind::parse, std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size())
    return make_error(error_kind::parse, std::string(what) + " is too large");
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; pre-release numeric ones without
// leading zeros.
result<void> check_identifiers(std::string_view text, bool numeric_rule, std::string_view what) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return make_error(error_kind::parse, std::string(what) + " has an empty identifier");
    for (char c : id)
      if (!is_identifier_char(c)) return make_error(error_kind::parse, std::string(what) + " has an invalid character");
    if (numeric_rule && is_digits(id) && id.size() > 1 && id.front() == '0')
      return make_error(error_kind::parse, std::string(what) + " has a numeric identifier with a leading zero");
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

result<semver> semver::parse(std::string_view text) {
  if (text.empty()) return make_error(error_kind::parse, "empty version");
  semver v;
  std::string_view rest = text;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (auto ok = check_identifiers(build, false, "build metadata"); !ok) return std::unexpected(ok.error());
    v.build_metadata = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (auto ok = check_identifiers(pre, true, "pre-release"); !ok) return std::unexpected(ok.error());
    v.pre_release = std::string(pre);
    rest = rest.substr(0, dash);
  }
  const auto first = rest.find('.');
  const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      rest.find('.', second + 1) != std::string_view::npos)
    return make_error(error_kind::parse, "expected MAJOR.MINOR.PATCH");
  auto major = parse_number(rest.substr(0, first), "major version");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(rest.substr(first + 1, second - first - 1), "minor version");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(rest.substr(second + 1), "patch version");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string semver::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) out += '-' + pre_release;
  if (!build_metadata.empty()) out += '+' + build_metadata;
  return out;
}

}  // namespace transom
