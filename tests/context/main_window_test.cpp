#include <gtest/gtest.h>

#include "context/configuration.hpp"
#include "transom/engine_arguments.hpp"

namespace {

TEST(MainWindow, EveryKeyInOrderWithItsStoredValue) {
  struct row {
    const char* key;
    const char* value;  // as written
  };
  const row rows[] = {
      {"label", R"("main")"},
      {"create", "true"},
      {"url", R"("index.html")"},
      {"userAgent", "null"},
      {"dragDropEnabled", "true"},
      {"center", "false"},
      {"x", "null"},
      {"y", "null"},
      {"width", "1180.0"},
      {"height", "860.0"},
      {"minWidth", "380.0"},
      {"minHeight", "600.0"},
      {"maxWidth", "null"},
      {"maxHeight", "null"},
      {"preventOverflow", "null"},
      {"resizable", "true"},
      {"maximizable", "true"},
      {"minimizable", "true"},
      {"closable", "true"},
      {"title", R"("Tavelo")"},
      {"fullscreen", "false"},
      {"focus", "true"},
      {"focusable", "true"},
      {"transparent", "false"},
      {"maximized", "false"},
      {"visible", "true"},
      {"decorations", "true"},
      {"alwaysOnBottom", "false"},
      {"alwaysOnTop", "false"},
      {"visibleOnAllWorkspaces", "false"},
      {"contentProtected", "false"},
      {"skipTaskbar", "false"},
      {"windowClassname", "null"},
      {"theme", "null"},
      {"titleBarStyle", R"("plain")"},
      {"trafficLightPosition", "null"},
      {"hiddenTitle", "false"},
      {"acceptFirstMouse", "false"},
      {"tabbingIdentifier", "null"},
      {"additionalBrowserArgs", "null"},
      {"shadow", "true"},
      {"windowEffects", "null"},
      {"incognito", "false"},
      {"parent", "null"},
      {"proxyUrl", "null"},
      {"zoomHotkeysEnabled", "false"},
      {"browserExtensionsEnabled", "false"},
      {"useHttpsScheme", "false"},
      {"devtools", "null"},
      {"backgroundColor", "null"},
      {"backgroundThrottling", "null"},
      {"javascriptDisabled", "false"},
      {"allowLinkPreview", "true"},
      {"disableInputAccessoryView", "false"},
      {"dataDirectory", "null"},
      {"dataStoreIdentifier", "null"},
      {"scrollBarStyle", R"("default")"},
      {"activityName", "null"},
      {"createdByActivityName", "null"},
      {"requestedBySceneIdentifier", "null"},
      {"generalAutofillEnabled", "true"},
  };
  const auto written = transom::to_json(tavelo::make_main_window());
  ASSERT_EQ(written.size(), std::size(rows));
  std::size_t i = 0;
  for (auto it = written.begin(); it != written.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), rows[i].key) << "key #" << i + 1;
    EXPECT_EQ(it.value().dump(), rows[i].value) << it.key();
  }
}

TEST(MainWindow, DiffersFromTheReadersValuesInFiveOptionsOnly) {
  auto defaults = transom::window_settings_from_json(nlohmann::json::object());
  ASSERT_TRUE(defaults);
  const auto main = transom::to_json(tavelo::make_main_window());
  const auto reader = transom::to_json(*defaults);
  std::vector<std::string> differing;
  for (auto it = main.begin(); it != main.end(); ++it) {
    if (it.value() != reader.at(it.key())) differing.push_back(it.key());
  }
  EXPECT_EQ(differing, (std::vector<std::string>{"width", "height", "minWidth", "minHeight", "title"}));
  EXPECT_EQ(reader.at("title"), transom::default_window_title);
  EXPECT_EQ(reader.at("width"), 800.0);
  EXPECT_EQ(reader.at("height"), 600.0);
  EXPECT_TRUE(reader.at("minWidth").is_null() && reader.at("minHeight").is_null());

  // The record as written reads back to the same record.
  auto read = transom::window_settings_from_json(main);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, tavelo::make_main_window());
}

TEST(MainWindow, EngineStartsWithTheShellsDefaultArguments) {
  EXPECT_EQ(transom::engine_arguments(tavelo::make_main_window()),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
}

}  // namespace
