#pragma once

// The URL record that the parser fills in and the serializer turns into a transom::url.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transom/url.hpp"
#include "url/host.hpp"

namespace transom::detail {

struct url_record {
  std::string scheme;
  std::string username;
  std::string password;
  parsed_host host;  // kind none when the URL has no host
  std::optional<std::uint16_t> port;
  // The path in its serialized form: "" for the empty list, "/a/b" for ["a", "b"], "/" for
  // [""]; for an opaque path the opaque string itself.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The default port of a special scheme; none for file and for other schemes.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;
[[nodiscard]] bool is_special_scheme(std::string_view scheme) noexcept;

struct url_codec {
  // Serializes `record` into a url.
  [[nodiscard]] static url serialize(const url_record& record);
  // The record that `u` was serialized from.
  [[nodiscard]] static url_record record_of(const url& u);
};

}  // namespace transom::detail
