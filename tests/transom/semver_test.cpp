#include <gtest/gtest.h>

#include "transom/semver.hpp"

namespace {

TEST(Semver, ParsesAndRendersValidVersions) {
  struct row {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view pre, build;
  };
  const row rows[] = {
      {"0.1.1", 0, 1, 1, "", ""},
      {"1.2.3-alpha.1", 1, 2, 3, "alpha.1", ""},
      {"1.0.0-0.3.7+build.5", 1, 0, 0, "0.3.7", "build.5"},
      {"10.20.30+001", 10, 20, 30, "", "001"},  // build identifiers may have leading zeros
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& r : rows) {
    auto v = transom::semver::parse(r.text);
    ASSERT_TRUE(v) << r.text;
    EXPECT_EQ(v->major, r.major) << r.text;
    EXPECT_EQ(v->minor, r.minor) << r.text;
    EXPECT_EQ(v->patch, r.patch) << r.text;
    EXPECT_EQ(v->pre_release, r.pre) << r.text;
    EXPECT_EQ(v->build_metadata, r.build) << r.text;
    EXPECT_EQ(v->to_string(), r.text);
  }
}

TEST(Semver, RejectsInvalidVersions) {
  for (std::string_view text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "1.2.3-a..b",
                                "v1.2.3", "1.2.3-ü", " 1.2.3", "18446744073709551616.0.0", "1.-2.3"}) {
    auto v = transom::semver::parse(text);
    EXPECT_FALSE(v) << text;
    if (!v) {
      EXPECT_EQ(v.error().kind, transom::error_kind::parse);
    }
  }
}

}  // namespace
