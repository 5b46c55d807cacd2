// Building the shell: needs a display (CTest runs this test on an X server of its own).
#include <cstdlib>

#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib.hpp"
#include "transom/app.hpp"
#include "transom/thread.hpp"

namespace {

TEST(AppBuild, RegistersTheBuiltInGroupsInOrderAndNoTray) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X display (CTest gives it one)";
  auto app = transom::app::build(transom::builder::with_defaults(),
                                 tavelo::create_application_context(tavelo::make_asset_set()));
  ASSERT_TRUE(app) << transom::debug_string(app.error());
  const std::vector<std::string> expected{"path", "event", "window", "webview", "app",
                                          "resources", "image", "menu", "channel"};
  EXPECT_EQ(app->plugin_names(), expected);
}

TEST(AppBuild, TheRuntimeMustBeCreatedOnTheMainThread) {
  auto worker = transom::spawn_thread<std::optional<transom::error>>("not main", 8 << 20, []() -> std::optional<transom::error> {
    auto app = transom::app::build(transom::builder::with_defaults(),
                                   tavelo::create_application_context(tavelo::make_asset_set()));
    if (app) return std::nullopt;
    return app.error();
  });
  ASSERT_TRUE(worker);
  auto joined = std::move(*worker).join();
  ASSERT_TRUE(joined && *joined);
  ASSERT_TRUE(**joined) << "built on another thread";
  EXPECT_EQ((**joined)->kind, transom::error_kind::runtime);
  EXPECT_EQ((**joined)->message, "the runtime must be created on the main thread");
}

}  // namespace
