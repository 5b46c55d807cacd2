#include "context/context.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "context/icon.hpp"
#include "lib.hpp"

namespace {

const transom::context& built_context() {
  static const transom::context ctx = tavelo::create_application_context(tavelo::make_asset_set());
  return ctx;
}

TEST(Context, Identity) {
  const auto& c = built_context().config;
  EXPECT_EQ(c.product_name, "Tavelo");
  EXPECT_EQ(c.version, "0.1.1");
  EXPECT_EQ(c.identifier, "app.tavelo.planner.desktop");
  EXPECT_EQ(c.identifier.size(), 26u);
  EXPECT_EQ(std::count(c.identifier.begin(), c.identifier.end(), '.'), 3);
  EXPECT_FALSE(c.main_binary_name);
  EXPECT_FALSE(c.schema);
  EXPECT_TRUE(c.plugins.empty());
}

TEST(Context, HostedAddressIsTheFrontEndLocationUnchanged) {
  const auto& build = built_context().config.build;
  ASSERT_TRUE(build.frontend_dist);
  const auto* address = std::get_if<transom::url>(&*build.frontend_dist);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->href(), "https://planner.tavelo.cloud/app");
  EXPECT_EQ(address->href().size(), 32u);
  EXPECT_EQ(address->scheme(), "https");
  EXPECT_EQ(address->pathname(), "/app");
  EXPECT_FALSE(address->port_number());
  EXPECT_FALSE(build.dev_url);
  EXPECT_FALSE(build.runner || build.before_dev_command || build.before_build_command || build.before_bundle_command);
  EXPECT_FALSE(build.features);
  EXPECT_TRUE(build.additional_watch_folders.empty());
  EXPECT_FALSE(build.remove_unused_commands);
}

TEST(Context, AppAndSecuritySettingsAtRest) {
  const auto& app = built_context().config.app;
  ASSERT_EQ(app.windows.size(), 1u);
  const auto& w = app.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  ASSERT_TRUE(std::holds_alternative<transom::app_path>(w.url));
  EXPECT_EQ(std::get<transom::app_path>(w.url).path, "index.html");
  EXPECT_EQ(w.title, "Tavelo");
  EXPECT_EQ(w.width, 1180.0);
  EXPECT_EQ(w.height, 860.0);
  EXPECT_EQ(w.min_width, 380.0);
  EXPECT_EQ(w.min_height, 600.0);
  EXPECT_FALSE(app.tray_icon);
  EXPECT_FALSE(app.macos_private_api || app.with_global_api || app.enable_gtk_app_id);

  const auto& s = app.security;
  EXPECT_FALSE(s.csp || s.dev_csp || s.headers);
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_EQ(std::get<bool>(s.dangerous_disable_asset_csp_modification), false);
  EXPECT_FALSE(s.asset_protocol.enable);
  EXPECT_TRUE(s.asset_protocol.scope.empty());
  EXPECT_TRUE(std::holds_alternative<transom::plain_pattern>(s.pattern));
  EXPECT_FALSE(s.freeze_prototype);
}

TEST(Context, EqualTextsAreSeparateCopies) {
  const auto& ctx = built_context();
  EXPECT_EQ(*ctx.config.product_name, ctx.package_info.name);
  EXPECT_EQ(*ctx.config.product_name, ctx.config.app.windows.front().title);
  EXPECT_NE(ctx.config.product_name->data(), ctx.package_info.name.data());
  EXPECT_NE(ctx.config.product_name->data(), ctx.config.app.windows.front().title.data());
}

TEST(Context, PackageInformation) {
  const auto& p = built_context().package_info;
  EXPECT_EQ(p.name, "Tavelo");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 1u);
  EXPECT_TRUE(p.version.pre_release.empty());
  EXPECT_TRUE(p.version.build_metadata.empty());
  EXPECT_EQ(p.version.to_string(), "0.1.1");
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "Tavelo planner: the /app PWA in a desktop window");
  EXPECT_EQ(p.package_name, "tavelo-planner");
}

TEST(Context, AssetSetIsEmpty) {
  const auto& assets = *built_context().assets;
  for (const char* key : {"index.html", "", "/", "app", "assets/index.js"}) {
    EXPECT_FALSE(assets.get(key)) << key;
    EXPECT_TRUE(assets.csp_hashes(key).empty()) << key;
  }
  int visited = 0;
  assets.iterate([&](std::string_view, std::span<const std::byte>) { ++visited; });
  EXPECT_EQ(visited, 0);
}

TEST(Context, IconsAndScripts) {
  const auto& ctx = built_context();
  ASSERT_TRUE(ctx.default_window_icon);
  const auto& icon = *ctx.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), tavelo::default_window_icon_rgba.data()) << "the pixels are borrowed, not copied";
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    EXPECT_EQ(icon.rgba[i + 3], 255) << "pixel " << i / 4;
    EXPECT_TRUE(icon.rgba[i] == icon.rgba[i + 1] && icon.rgba[i] == icon.rgba[i + 2]) << "pixel " << i / 4;
  }
  EXPECT_FALSE(ctx.app_icon);
  EXPECT_FALSE(ctx.extra_page_scripts);
}

TEST(Icon, ThreeBarsWithSoftRules) {
  // Rows of the 32 × 32 glyph, by the darkness of their centre pixel.
  const auto& px = tavelo::default_window_icon_rgba;
  auto grey = [&](int row, int col) { return px[(row * 32 + col) * 4]; };
  for (int row = 0; row < 32; ++row) {
    const bool black = row == 10 || row == 11 || row == 15 || row == 16 || row == 20 || row == 21;
    const bool edge = row == 9 || row == 12 || row == 14 || row == 17 || row == 19 || row == 22;
    const bool faint = row == 7 || row == 24;
    const int centre = grey(row, 16);
    if (black) EXPECT_EQ(centre, 0) << row;
    else if (edge) EXPECT_TRUE(centre > 64 && centre < 192) << row;
    else if (faint) EXPECT_TRUE(centre > 192 && centre < 255) << row;
    else EXPECT_EQ(centre, 255) << row;
    // Bars and rules span columns 6 to 25 only.
    EXPECT_EQ(grey(row, 5), 255) << row;
    EXPECT_EQ(grey(row, 26), 255) << row;
    EXPECT_EQ(grey(row, 6), centre) << row;
    EXPECT_EQ(grey(row, 25), centre) << row;
  }
}

}  // namespace
