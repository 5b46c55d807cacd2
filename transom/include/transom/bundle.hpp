#pragma once

// Installer-facing settings of a program: which packages to make and what goes into them. They are
// data for the packaging tools; the shell itself reads only the Windows web-view install mode,
// while it is built.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "transom/error.hpp"

namespace transom {

// ---- What to package ----------------------------------------------------------------------------

enum class bundle_format { deb, rpm, appimage, msi, nsis, app, dmg };

struct all_targets {};  // every format the build machine can make

// Every format, a list of formats, or one format.
using bundle_targets = std::variant<all_targets, std::vector<bundle_format>, bundle_format>;

// Extra files of a package: place inside the package -> file of the project.
using bundle_files = std::map<std::filesystem::path, std::filesystem::path>;

// Extra resources shipped beside the executable: a list of project paths (globs allowed), or a map
// from project path to the place inside the package.
using bundle_resources = std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

struct file_association {
  std::vector<std::string> extensions;  // without the dot
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;
};

// ---- Windows --------------------------------------------------------------------------------------

// How the installer brings the WebView2 run time onto the machine.
namespace install_mode {
struct skip {};
struct download_bootstrapper {
  bool silent = true;
};
struct embedded_bootstrapper {
  bool silent = true;
};
struct offline_installer {
  bool silent = true;
};
struct fixed_runtime {  // a run time shipped with the program, relative to the executable's folder
  std::filesystem::path path;
};
}  // namespace install_mode

using webview_install_mode =
    std::variant<install_mode::skip, install_mode::download_bootstrapper, install_mode::embedded_bootstrapper,
                 install_mode::offline_installer, install_mode::fixed_runtime>;

struct wix_settings {
  std::vector<std::string> languages;  // culture names, e.g. "en-US"; empty: the tool's own
  std::optional<std::filesystem::path> template_path;
  std::vector<std::filesystem::path> fragment_paths;
  std::optional<std::filesystem::path> banner_path;
  std::optional<std::filesystem::path> dialog_image_path;
  std::optional<std::string> upgrade_code;
};

enum class nsis_install_scope { current_user, per_machine, both };

struct nsis_settings {
  std::optional<std::filesystem::path> template_path;
  std::optional<std::filesystem::path> header_image;
  std::optional<std::filesystem::path> sidebar_image;
  std::optional<std::filesystem::path> installer_icon;
  std::vector<std::string> languages;
  nsis_install_scope install_scope = nsis_install_scope::current_user;
};

// A signing command with its arguments, for signing with a tool other than the system's.
struct command_with_arguments {
  std::string command;
  std::vector<std::string> arguments;
};

// One command line to run as it stands, or a command with its argument list.
using sign_command = std::variant<std::string, command_with_arguments>;

struct windows_bundle_settings {
  // Signing and time-stamping: all four are handed to the signing tool when present.
  std::optional<std::string> digest_algorithm;            // e.g. "sha256"
  std::optional<std::string> certificate_thumbprint;      // picks the certificate from the store
  std::optional<std::string> timestamp_url;               // the time-stamp server's address
  std::optional<std::string> timestamp_digest_algorithm;  // the digest the time-stamp server signs
  bool tsp = false;  // time-stamp by RFC 3161 rather than the older Authenticode protocol
  transom::webview_install_mode webview_install_mode = install_mode::download_bootstrapper{.silent = true};
  bool allow_downgrades = true;
  std::optional<wix_settings> wix;
  std::optional<nsis_settings> nsis;
  std::optional<transom::sign_command> sign_command;
};

// ---- Linux ----------------------------------------------------------------------------------------

// A Debian package. Thirteen optional members: five package relations, section and priority, the
// changelog, the desktop-entry template and the four maintainer scripts.
struct debian_settings {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> replaces;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<std::filesystem::path> changelog;
  std::optional<std::filesystem::path> desktop_template;
  std::optional<std::filesystem::path> pre_install_script;
  std::optional<std::filesystem::path> post_install_script;
  std::optional<std::filesystem::path> pre_remove_script;
  std::optional<std::filesystem::path> post_remove_script;
  bundle_files files;
};

// An RPM package. Besides release, epoch and files, eleven optional members: five package
// relations, the desktop-entry template, the four scriptlets and the payload compression.
struct rpm_settings {
  std::string release = "1";
  std::uint32_t epoch = 0;
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> obsoletes;
  std::optional<std::filesystem::path> desktop_template;
  std::optional<std::filesystem::path> pre_install_script;
  std::optional<std::filesystem::path> post_install_script;
  std::optional<std::filesystem::path> pre_remove_script;
  std::optional<std::filesystem::path> post_remove_script;
  std::optional<std::string> compression;  // e.g. "zstd", "xz"; absent: the tool's own
  bundle_files files;

  // Release "1", epoch 0, nothing else.
  [[nodiscard]] static rpm_settings make_default();
};

struct appimage_settings {
  bool bundle_media_framework = false;  // carry the GStreamer plug-ins inside the image
  bundle_files files;
};

struct linux_bundle_settings {
  appimage_settings appimage;
  debian_settings deb;
  rpm_settings rpm;
};

// ---- Apple ----------------------------------------------------------------------------------------

struct dmg_position {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct dmg_size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The window that opens when the disk image is mounted.
struct dmg_settings {
  std::optional<std::filesystem::path> background;
  std::optional<dmg_position> window_position;
  dmg_size window_size{.width = 660, .height = 400};
  dmg_position app_position{.x = 180, .y = 170};
  dmg_position application_folder_position{.x = 480, .y = 170};  // the link to /Applications
};

struct macos_bundle_settings {
  std::optional<std::vector<std::string>> frameworks;
  bundle_files files;
  std::optional<std::string> bundle_version;
  std::string minimum_system_version = "10.13";
  std::optional<std::string> exception_domain;  // a host the app may reach over plain HTTP
  std::optional<std::string> signing_identity;
  bool hardened_runtime = true;
  std::optional<std::string> provider_short_name;  // the notarisation team's provider
  std::optional<std::filesystem::path> entitlements;
  std::optional<std::filesystem::path> info_plist;  // merged into the generated Info.plist
  dmg_settings dmg;

  // Minimum system 10.13, hardened runtime on, the disk-image window at its standard layout.
  [[nodiscard]] static macos_bundle_settings make_default();
};

// Four optional members: frameworks, the development team, the bundle version and an Info.plist
// to merge.
struct ios_bundle_settings {
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> development_team;
  std::optional<std::string> bundle_version;
  std::optional<std::filesystem::path> info_plist;
  std::string minimum_system_version = "14.0";

  // Minimum system 14.0, nothing else.
  [[nodiscard]] static ios_bundle_settings make_default();
};

// ---- Android --------------------------------------------------------------------------------------

struct android_bundle_settings {
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};

// ---- The whole record -----------------------------------------------------------------------------

// Updater artifacts: made or not, or made also in the layout older updaters read.
struct legacy_updater_artifacts {};
using updater_artifacts = std::variant<bool, legacy_updater_artifacts>;

struct bundle_settings {
  bool active = false;
  bundle_targets targets = all_targets{};
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icon;  // icon files, paths relative to the project
  std::optional<bundle_resources> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> license;  // the licence's identifier or text
  std::optional<std::filesystem::path> license_file;
  std::optional<std::string> category;
  std::optional<std::vector<file_association>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_dir = false;  // keep the packaging tools in the project, not the user's cache
  std::optional<std::vector<std::string>> external_bin;  // programs shipped beside the executable
  windows_bundle_settings windows;
  linux_bundle_settings linux_settings;  // not `linux`: the compiler predefines that as a macro
  macos_bundle_settings macos;
  ios_bundle_settings ios;
  android_bundle_settings android;
  updater_artifacts create_updater_artifacts = false;
};

// ---- The install-mode check ---------------------------------------------------------------------

// Points the web view at a run time shipped with the program: for a fixed run time, sets
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER to the executable's folder joined with the configured path (an
// absolute configured path stands for itself). Every other mode, or an executable whose folder
// cannot be found, leaves the environment as it is. Called on the main thread while the shell is
// built, before its runtime exists. Errors: the variable cannot be set.
[[nodiscard]] result<void> apply_webview_install_mode(const webview_install_mode& mode);

// The same, for the executable at `executable` (nothing: its location is not known).
[[nodiscard]] result<void> apply_webview_install_mode(const webview_install_mode& mode,
                                                      const std::optional<std::filesystem::path>& executable);

}  // namespace transom
