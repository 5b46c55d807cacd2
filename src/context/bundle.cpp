#include "context/configuration.hpp"

namespace tavelo {

transom::bundle_settings make_bundle_settings() {
  std::vector<std::string> icon{
      "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
  };

  // The installer fetches the WebView2 run time with the silent bootstrapper; at start the shell
  // therefore leaves the web view to find an installed run time.
  transom::windows_bundle_settings windows{
      .digest_algorithm = std::nullopt,
      .certificate_thumbprint = std::nullopt,
      .timestamp_url = std::nullopt,
      .timestamp_digest_algorithm = std::nullopt,
      .tsp = false,
      .webview_install_mode = transom::install_mode::download_bootstrapper{.silent = true},
      .allow_downgrades = true,
      .wix = std::nullopt,
      .nsis = std::nullopt,
      .sign_command = std::nullopt,
  };

  transom::linux_bundle_settings linux_settings{
      .appimage = transom::appimage_settings{.bundle_media_framework = false, .files = {}},
      .deb = transom::debian_settings{},
      .rpm = transom::rpm_settings::make_default(),
  };

  transom::macos_bundle_settings macos = transom::macos_bundle_settings::make_default();
  transom::ios_bundle_settings ios = transom::ios_bundle_settings::make_default();
  transom::android_bundle_settings android{
      .min_sdk_version = 24,
      .version_code = std::nullopt,
      .auto_increment_version_code = false,
  };

  return transom::bundle_settings{
      .active = true,
      .targets = transom::all_targets{},
      .publisher = std::nullopt,
      .homepage = std::nullopt,
      .icon = std::move(icon),
      .resources = std::nullopt,
      .copyright = std::nullopt,
      .license = std::nullopt,
      .license_file = std::nullopt,
      .category = std::nullopt,
      .file_associations = std::nullopt,
      .short_description = std::nullopt,
      .long_description = std::nullopt,
      .use_local_tools_dir = false,
      .external_bin = std::nullopt,
      .windows = std::move(windows),
      .linux_settings = std::move(linux_settings),
      .macos = std::move(macos),
      .ios = std::move(ios),
      .android = android,
      .create_updater_artifacts = false,
  };
}

}  // namespace tavelo
