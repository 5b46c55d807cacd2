#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "transom/bundle.hpp"

namespace {

namespace fs = std::filesystem;
namespace mode = transom::install_mode;

constexpr const char* variable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

std::optional<std::string> current_value() {
  const char* value = std::getenv(variable);
  if (!value) return std::nullopt;
  return std::string(value);
}

void preset(const std::optional<std::string>& value) {
  if (value) ::setenv(variable, value->c_str(), 1);
  else ::unsetenv(variable);
}

TEST(InstallMode, OnlyAFixedRunTimeWithAKnownFolderSetsTheVariable) {
  struct row {
    const char* what;
    transom::webview_install_mode mode;
    std::optional<fs::path> executable;
    std::optional<std::string> expected;  // nothing: the variable is left as it was
  };
  const std::optional<fs::path> tavelo = fs::path("/opt/tavelo/tavelo");
  const row rows[] = {
      {"stored mode", mode::download_bootstrapper{.silent = true}, tavelo, std::nullopt},
      {"download, not silent", mode::download_bootstrapper{.silent = false}, tavelo, std::nullopt},
      {"skip", mode::skip{}, tavelo, std::nullopt},
      {"embedded", mode::embedded_bootstrapper{.silent = true}, tavelo, std::nullopt},
      {"offline", mode::offline_installer{.silent = false}, tavelo, std::nullopt},
      {"fixed, relative", mode::fixed_runtime{"webview/runtime"}, tavelo, "/opt/tavelo/webview/runtime"},
      {"fixed, up a level", mode::fixed_runtime{"../runtime"}, tavelo, "/opt/tavelo/../runtime"},
      {"fixed, absolute", mode::fixed_runtime{"/srv/webview-runtime"}, tavelo, "/srv/webview-runtime"},
      {"fixed, executable unknown", mode::fixed_runtime{"runtime"}, std::nullopt, std::nullopt},
      {"fixed, executable without a folder", mode::fixed_runtime{"runtime"}, fs::path("tavelo"), std::nullopt},
  };
  // Each row once with the variable unset, once with a value the user set before starting.
  for (const std::optional<std::string>& before : {std::optional<std::string>{}, std::optional<std::string>{"/home/u/rt"}}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (before ? ", preset" : ", unset"));
      preset(before);
      ASSERT_TRUE(transom::apply_webview_install_mode(r.mode, r.executable));
      EXPECT_EQ(current_value(), r.expected ? r.expected : before);
    }
  }
  ::unsetenv(variable);
}

TEST(InstallMode, FixedRunTimeBesideThisVeryExecutable) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  ::unsetenv(variable);

  ASSERT_TRUE(transom::apply_webview_install_mode(mode::download_bootstrapper{.silent = true}));
  EXPECT_EQ(current_value(), std::nullopt);

  ASSERT_TRUE(transom::apply_webview_install_mode(mode::fixed_runtime{"webview2"}));
  EXPECT_EQ(current_value(), (self.parent_path() / "webview2").string());
  ::unsetenv(variable);
}

}  // namespace
