// transom::url under arbitrary input, with and without a base: parsing must never crash, and
// every URL it gives must serialize to printable ASCII that reads back as the same URL.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transom/url.hpp"

namespace {

using transom::url;

const url& fixed_base(std::size_t which) {
  static const url bases[] = {
      *url::parse("https://user:pass@planner.tavelo.cloud:8443/app/dir/page?q=1#f"),
      *url::parse("file:///C:/dir/file.txt"),
      *url::parse("sc://host/a/b?q"),
      *url::parse("data:text/plain,opaque"),
  };
  return bases[which];
}
constexpr std::size_t base_count = 4;

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second = {}) {
  std::fprintf(stderr, "url_fuzz: %s\n  %.*s\n  %.*s\n", what, static_cast<int>(first.size()), first.data(),
               static_cast<int>(second.size()), second.data());
  std::abort();
}

void check(const url& u) {
  const std::string& href = u.href();
  for (const char c : href) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) fail("serialization is not printable ASCII", href);
  }
  const auto again = url::parse(href);
  if (!again) fail("serialization does not parse", href, again.error().message);
  if (!(*again == u)) fail("serialization reads back as another URL", href, again->href());
  if (again->href() != href) fail("serialization is not idempotent", href, again->href());

  const std::string origin = u.origin();
  if (origin != "null") {
    const auto parsed_origin = url::parse(origin);
    if (!parsed_origin || parsed_origin->origin() != origin) fail("origin does not read back", href, origin);
  }
  // The parts must lie inside the serialization.
  for (const std::string_view part : {u.scheme(), u.username(), u.password(), u.host(), u.hostname(), u.port(),
                                      u.pathname(), u.search(), u.hash()}) {
    if (!part.empty() && (part.data() < href.data() || part.data() + part.size() > href.data() + href.size())) {
      fail("a part lies outside the serialization", href, part);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto u = url::parse(input)) check(*u);
  for (std::size_t i = 0; i < base_count; ++i) {
    if (const auto u = url::parse(input, &fixed_base(i))) check(*u);
  }
  return 0;
}
