#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib.hpp"

namespace {

// The bundle settings as they reach the shell: inside the configuration of the built context.
const transom::bundle_settings& bundle() {
  static const transom::context ctx = tavelo::create_application_context(tavelo::make_asset_set());
  return ctx.config.bundle;
}

TEST(Bundle, IconFilesInOrder) {
  const std::vector<std::string> expected{
      "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
  };
  EXPECT_EQ(bundle().icon, expected);
}

TEST(Bundle, TargetsAreEveryFormatNotAList) {
  const auto& targets = bundle().targets;
  EXPECT_TRUE(std::holds_alternative<transom::all_targets>(targets));
  EXPECT_FALSE(std::holds_alternative<std::vector<transom::bundle_format>>(targets));
  EXPECT_FALSE(std::holds_alternative<transom::bundle_format>(targets));
}

TEST(Bundle, WebViewRunTimeComesFromTheSilentDownloadBootstrapper) {
  const auto* mode = std::get_if<transom::install_mode::download_bootstrapper>(&bundle().windows.webview_install_mode);
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->silent);
}

TEST(Bundle, StoredValues) {
  const auto& b = bundle();
  const auto& dmg = b.macos.dmg;
  static_assert(std::is_same_v<decltype(dmg.window_size.width), std::int32_t>);
  static_assert(std::is_same_v<decltype(dmg.app_position.x), std::int32_t>);
  static_assert(std::is_same_v<decltype(b.android.min_sdk_version), std::uint32_t>);

  struct flag {
    const char* member;
    bool actual, expected;
  };
  for (const auto& [member, actual, expected] : {
           flag{"active", b.active, true},
           flag{"use_local_tools_dir", b.use_local_tools_dir, false},
           flag{"windows.allow_downgrades", b.windows.allow_downgrades, true},
           flag{"windows.tsp", b.windows.tsp, false},
           flag{"linux.appimage.bundle_media_framework", b.linux_settings.appimage.bundle_media_framework, false},
           flag{"macos.hardened_runtime", b.macos.hardened_runtime, true},
           flag{"android.auto_increment_version_code", b.android.auto_increment_version_code, false},
       })
    EXPECT_EQ(actual, expected) << member;

  ASSERT_TRUE(std::holds_alternative<bool>(b.create_updater_artifacts));
  EXPECT_FALSE(std::get<bool>(b.create_updater_artifacts));

  struct text {
    const char* member;
    const std::string& actual;
    const char* expected;
  };
  for (const auto& [member, actual, expected] : {
           text{"linux.rpm.release", b.linux_settings.rpm.release, "1"},
           text{"macos.minimum_system_version", b.macos.minimum_system_version, "10.13"},
           text{"ios.minimum_system_version", b.ios.minimum_system_version, "14.0"},
       })
    EXPECT_EQ(actual, expected) << member;

  struct number {
    const char* member;
    std::int64_t actual, expected;
  };
  for (const auto& [member, actual, expected] : {
           number{"linux.rpm.epoch", b.linux_settings.rpm.epoch, 0},
           number{"android.min_sdk_version", b.android.min_sdk_version, 24},
           number{"macos.dmg.window_size.width", dmg.window_size.width, 660},
           number{"macos.dmg.window_size.height", dmg.window_size.height, 400},
           number{"macos.dmg.app_position.x", dmg.app_position.x, 180},
           number{"macos.dmg.app_position.y", dmg.app_position.y, 170},
           number{"macos.dmg.application_folder_position.x", dmg.application_folder_position.x, 480},
           number{"macos.dmg.application_folder_position.y", dmg.application_folder_position.y, 170},
           number{"linux.deb.files", static_cast<std::int64_t>(b.linux_settings.deb.files.size()), 0},
           number{"linux.rpm.files", static_cast<std::int64_t>(b.linux_settings.rpm.files.size()), 0},
           number{"linux.appimage.files", static_cast<std::int64_t>(b.linux_settings.appimage.files.size()), 0},
           number{"macos.files", static_cast<std::int64_t>(b.macos.files.size()), 0},
       })
    EXPECT_EQ(actual, expected) << member;
}

TEST(Bundle, EverythingElseIsAbsent) {
  const auto& b = bundle();
  const auto& w = b.windows;
  const auto& deb = b.linux_settings.deb;
  const auto& rpm = b.linux_settings.rpm;
  const auto& mac = b.macos;
  const auto& ios = b.ios;
  struct row {
    const char* member;
    bool present;
  };
  for (const auto& [member, present] : {
           row{"publisher", b.publisher.has_value()},
           row{"homepage", b.homepage.has_value()},
           row{"resources", b.resources.has_value()},
           row{"copyright", b.copyright.has_value()},
           row{"license", b.license.has_value()},
           row{"license_file", b.license_file.has_value()},
           row{"category", b.category.has_value()},
           row{"file_associations", b.file_associations.has_value()},
           row{"short_description", b.short_description.has_value()},
           row{"long_description", b.long_description.has_value()},
           row{"external_bin", b.external_bin.has_value()},
           row{"windows.digest_algorithm", w.digest_algorithm.has_value()},
           row{"windows.certificate_thumbprint", w.certificate_thumbprint.has_value()},
           row{"windows.timestamp_url", w.timestamp_url.has_value()},
           row{"windows.timestamp_digest_algorithm", w.timestamp_digest_algorithm.has_value()},
           row{"windows.wix", w.wix.has_value()},
           row{"windows.nsis", w.nsis.has_value()},
           row{"windows.sign_command", w.sign_command.has_value()},
           row{"deb.depends", deb.depends.has_value()},
           row{"deb.recommends", deb.recommends.has_value()},
           row{"deb.provides", deb.provides.has_value()},
           row{"deb.conflicts", deb.conflicts.has_value()},
           row{"deb.replaces", deb.replaces.has_value()},
           row{"deb.section", deb.section.has_value()},
           row{"deb.priority", deb.priority.has_value()},
           row{"deb.changelog", deb.changelog.has_value()},
           row{"deb.desktop_template", deb.desktop_template.has_value()},
           row{"deb.pre_install_script", deb.pre_install_script.has_value()},
           row{"deb.post_install_script", deb.post_install_script.has_value()},
           row{"deb.pre_remove_script", deb.pre_remove_script.has_value()},
           row{"deb.post_remove_script", deb.post_remove_script.has_value()},
           row{"rpm.depends", rpm.depends.has_value()},
           row{"rpm.recommends", rpm.recommends.has_value()},
           row{"rpm.provides", rpm.provides.has_value()},
           row{"rpm.conflicts", rpm.conflicts.has_value()},
           row{"rpm.obsoletes", rpm.obsoletes.has_value()},
           row{"rpm.desktop_template", rpm.desktop_template.has_value()},
           row{"rpm.pre_install_script", rpm.pre_install_script.has_value()},
           row{"rpm.post_install_script", rpm.post_install_script.has_value()},
           row{"rpm.pre_remove_script", rpm.pre_remove_script.has_value()},
           row{"rpm.post_remove_script", rpm.post_remove_script.has_value()},
           row{"rpm.compression", rpm.compression.has_value()},
           row{"macos.frameworks", mac.frameworks.has_value()},
           row{"macos.bundle_version", mac.bundle_version.has_value()},
           row{"macos.exception_domain", mac.exception_domain.has_value()},
           row{"macos.signing_identity", mac.signing_identity.has_value()},
           row{"macos.provider_short_name", mac.provider_short_name.has_value()},
           row{"macos.entitlements", mac.entitlements.has_value()},
           row{"macos.info_plist", mac.info_plist.has_value()},
           row{"macos.dmg.background", mac.dmg.background.has_value()},
           row{"macos.dmg.window_position", mac.dmg.window_position.has_value()},
           row{"ios.frameworks", ios.frameworks.has_value()},
           row{"ios.development_team", ios.development_team.has_value()},
           row{"ios.bundle_version", ios.bundle_version.has_value()},
           row{"ios.info_plist", ios.info_plist.has_value()},
           row{"android.version_code", b.android.version_code.has_value()},
       })
    EXPECT_FALSE(present) << member;
}

}  // namespace
