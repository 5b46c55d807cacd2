#include <gtest/gtest.h>

#include "transom/config.hpp"

namespace {

transom::build_settings hosted(std::string_view address) {
  transom::build_settings b;
  b.frontend_dist = *transom::url::parse(address);
  return b;
}

TEST(StartPage, ApplicationPathsResolveAgainstTheFrontEndLocation) {
  struct row {
    std::string_view path;
    std::string_view expected;
  };
  const row rows[] = {
      {"index.html", "https://planner.tavelo.cloud/app"},  // the location itself, unchanged
      {"./index.html", "https://planner.tavelo.cloud/index.html"},
      {"/index.html", "https://planner.tavelo.cloud/index.html"},
      {"other.html", "https://planner.tavelo.cloud/other.html"},  // replaces the last segment
      {"sub/page.html", "https://planner.tavelo.cloud/sub/page.html"},
  };
  const auto build = hosted("https://planner.tavelo.cloud/app");
  for (const auto& r : rows) {
    auto page = transom::resolve_start_page(transom::app_path{std::string(r.path)}, build, false);
    ASSERT_TRUE(page) << r.path;
    EXPECT_EQ(page->href(), r.expected) << r.path;
  }
}

TEST(StartPage, WithoutAFrontEndAddressTheLocalContentAddressIsTheBase) {
  transom::build_settings none;
  auto plain = transom::resolve_start_page(transom::app_path{"index.html"}, none, false);
  auto secure = transom::resolve_start_page(transom::app_path{"index.html"}, none, true);
  ASSERT_TRUE(plain && secure);
  EXPECT_EQ(plain->origin(), "http://transom.localhost");
  EXPECT_EQ(secure->origin(), "https://transom.localhost");
}

TEST(StartPage, ExternalAddressesLoadAsTheyAre) {
  auto address = *transom::url::parse("https://example.test/x");
  auto page = transom::resolve_start_page(transom::external_url{address}, hosted("https://planner.tavelo.cloud/app"), false);
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, address);
}

}  // namespace
