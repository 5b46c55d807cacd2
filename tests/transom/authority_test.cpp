#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transom/acl.hpp"

namespace {

using transom::acl::call_origin;
using transom::acl::command_grant;
using transom::acl::execution_context;

command_grant grant(execution_context context, std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  return command_grant{.context = std::move(context), .windows = std::move(windows), .webviews = std::move(webviews),
                       .scope_id = std::nullopt};
}

const execution_context local{execution_context::kind::local, ""};
execution_context remote(std::string pattern) { return {execution_context::kind::remote, std::move(pattern)}; }

transom::acl::authority sample_authority() {
  transom::acl::resolved table;
  table.allowed_commands["plugin:window|title"] = {grant(local, {"main"})};
  table.allowed_commands["plugin:window|hide"] = {grant(local, {"*"})};
  table.allowed_commands["plugin:window|show"] = {grant(remote("https://*.example.test/*"), {}, {"main"}),
                                                  grant(local, {"settings"})};
  // Granted and denied: the denial wins.
  table.allowed_commands["plugin:window|close"] = {grant(local, {"*"})};
  table.denied_commands["plugin:window|close"] = {grant(local, {"*"})};
  return transom::acl::authority({}, std::move(table));
}

TEST(Authority, DeniedFirstThenAllowedThenOriginAndLabels) {
  const auto authority = sample_authority();
  const call_origin from_app{call_origin::kind::local, "https://planner.tavelo.cloud/app"};
  const call_origin from_site{call_origin::kind::remote, "https://docs.example.test/page"};
  const call_origin from_elsewhere{call_origin::kind::remote, "https://example.test/page"};
  struct row {
    std::string_view command, window, webview;
    const call_origin& origin;
    std::size_t grants;
  };
  const row rows[] = {
      {"plugin:window|title", "main", "main", from_app, 1},
      {"plugin:window|title", "other", "other", from_app, 0},     // no label matches
      {"plugin:window|title", "main", "main", from_site, 0},      // a local grant does not cover a remote call
      {"plugin:window|hide", "anything", "x", from_app, 1},       // "*" matches every label
      {"plugin:window|show", "w", "main", from_site, 1},          // remote grant, address pattern and web-view label
      {"plugin:window|show", "w", "main", from_elsewhere, 0},     // the pattern wants a subdomain
      {"plugin:window|show", "settings", "x", from_app, 1},
      {"plugin:window|show", "main", "x", from_app, 0},
      {"plugin:window|close", "main", "main", from_app, 0},       // denied whatever the grants say
      {"plugin:window|unknown", "main", "main", from_app, 0},     // not allowed at all
      {"plugin:window|title ", "main", "main", from_app, 0},      // whole names only
  };
  for (const row& r : rows)
    EXPECT_EQ(authority.resolve_access(r.command, r.window, r.webview, r.origin).size(), r.grants)
        << r.command << " " << r.window << " " << r.origin.address;
}

TEST(Authority, WildcardMatch) {
  struct row {
    std::string_view pattern, text;
    bool match;
  };
  const row rows[] = {
      {"", "", true},          {"", "a", false},        {"*", "", true},           {"*", "anything", true},
      {"a*c", "abbbc", true},  {"a*c", "abbb", false},  {"*.test/*", "x.test/", true}, {"a**b", "ab", true},
      {"*a*a", "aaa", true},   {"ab", "abc", false},    {"a*", "ba", false},
  };
  for (const row& r : rows) EXPECT_EQ(transom::acl::wildcard_match(r.pattern, r.text), r.match) << r.pattern << " " << r.text;
}

}  // namespace
