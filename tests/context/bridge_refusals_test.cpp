// The program's own access-control member decides the bridge: every command of every group that
// its manifests describe is refused to the hosted page.

#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib.hpp"
#include "tests/transom/bridge_support.hpp"

namespace {

TEST(BridgeRefusals, EveryDescribedCommandIsRefusedToTheHostedPage) {
  const transom::context context = tavelo::create_application_context(tavelo::make_asset_set());
  const auto& hosted = std::get<transom::url>(*context.config.build.frontend_dist);
  bridge_test::bridge_under_test bridge({.authority = &context.authority, .hosted = hosted,
                                         .log = bridge_test::bridge_options::lines::standard_error});
  for (std::string_view group : {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
    ASSERT_TRUE(bridge.plugins.add(transom::detail::make_builtin_group(group), nullptr));

  std::size_t refused = 0;
  for (const auto& [key_name, manifest] : context.authority.manifests()) {
    if (key_name == "core") continue;
    const std::string group = key_name.substr(5);  // after "core:"
    for (const auto& [id, permission] : manifest.permissions) {
      if (permission.commands_allow.empty()) continue;
      const std::string cmd = "plugin:" + group + "|" + permission.commands_allow[0];
      const auto answer = bridge.call(hosted.href(), cmd);
      ASSERT_TRUE(answer) << cmd;
      EXPECT_FALSE(answer->ok) << cmd;
      EXPECT_EQ(answer->value, "Command " + cmd + " not allowed by ACL");
      ++refused;
    }
  }
  EXPECT_EQ(refused, 163u);
}

}  // namespace
