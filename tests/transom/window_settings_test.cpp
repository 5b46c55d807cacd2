/*
 * Checks the JSON form of transom::window_settings and the browser argument line that
 * engine_arguments builds from a record. Reading an empty object must give the default-constructed
 * record. A record with every option changed must write 61 keys, in the same key order as the
 * default record, and read back equal to itself. Each accepted value form must land in its own
 * field. Each bad input must fail with a parse error whose whole message names the key path at
 * fault.
 */
#include <gtest/gtest.h>

#include "transom/engine_arguments.hpp"
#include "transom/window_settings.hpp"

namespace {

using nlohmann::json;

// Test helper that turns a fixed text into a URL. A text that does not parse means the test itself
// is broken, so the helper records a gtest failure and aborts the process. Callers therefore never
// need to check the result.
transom::url parse_url(std::string_view text) {
  auto parsed = transom::url::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "does not parse: " << text;
    // ADD_FAILURE only records the failure and does not leave the function, and there is no URL to
    // return, so the process has to stop here.
    std::abort();
  }
  return *parsed;
}

// A record in which every option holds something other than the reader's value.
transom::window_settings every_option_changed() {
  transom::window_settings w;
  w.label = "second";
  w.create = false;
  // url is a variant, and here it holds the external_url alternative. The default record's url is
  // an app_path start page instead, so the written value differs from the default one.
  w.url = transom::external_url{parse_url("https://example.test/start")};
  w.user_agent = "test agent/1.0";
  w.drag_drop_enabled = false;
  w.center = true;
  w.x = 12.5;
  w.y = -40;
  w.width = 640.25;
  w.height = 480;
  w.min_width = 100;
  w.min_height = 120;
  w.max_width = 2000;
  w.max_height = 1500.5;
  // The logical_size form of prevent_overflow, so the value is written as an object with width and
  // height. ValueForms checks that the same key also accepts a Boolean.
  w.prevent_overflow = transom::logical_size{16, 24};
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.closable = false;
  w.title = "Second window";
  w.fullscreen = true;
  w.focus = false;
  w.focusable = false;
  w.transparent = true;
  w.maximized = true;
  w.visible = false;
  w.decorations = false;
  w.always_on_bottom = true;
  w.always_on_top = true;
  w.visible_on_all_workspaces = true;
  w.content_protected = true;
  w.skip_taskbar = true;
  w.window_classname = "second-class";
  w.theme = transom::theme::dark;
  w.title_bar_style = transom::title_bar_style::overlay;
  w.traffic_light_position = transom::logical_position{8, 9};
  w.hidden_title = true;
  w.accept_first_mouse = true;
  w.tabbing_identifier = "tabs";
  w.additional_browser_args = "--enable-features=Test";
  w.shadow = false;
  // All four members of window_effects are given here, so the round trip covers each of them,
  // including the color member.
  w.window_effects = transom::window_effects{{"mica", "blur"}, "active", 6.5, transom::rgba_color{1, 2, 3, 4}};
  w.incognito = true;
  w.parent = "main";
  // The trailing slash of this URL is dropped when engine_arguments builds its proxy switch, as
  // EngineArguments shows.
  w.proxy_url = parse_url("http://127.0.0.1:3128/");
  w.zoom_hotkeys_enabled = true;
  w.browser_extensions_enabled = true;
  w.use_https_scheme = true;
  w.devtools = true;
  w.background_color = transom::rgba_color{10, 20, 30, 40};
  w.background_throttling = transom::background_throttling::suspend;
  w.javascript_disabled = true;
  w.allow_link_preview = false;
  w.disable_input_accessory_view = true;
  // A path with a space and a non-ASCII letter, so the round trip covers a path that must survive
  // the JSON text form unchanged.
  w.data_directory = std::filesystem::path("/tmp/profile ü");
  // All 16 bytes are given, as the reader requires. The last one is 255, the top of the 0 to 255
  // range that the reader enforces on each element.
  w.data_store_identifier = std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
  w.scroll_bar_style = transom::scroll_bar_style::fluent_overlay;
  w.activity_name = "activity";
  w.created_by_activity_name = "creator";
  w.requested_by_scene_identifier = "scene";
  w.general_autofill_enabled = false;
  return w;
}

// An empty object must yield exactly the default-constructed record. The checks that follow pin
// the reader's individual defaults, so a changed initialiser in the record shows up here as well
// as in the equality above.
TEST(WindowSettingsJson, MissingKeysTakeTheReadersValues) {
  auto read = transom::window_settings_from_json(json::object());
  // The reader's error message is streamed only when the read fails, so a failing run shows why
  // the reader refused the object.
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, transom::window_settings{});
  EXPECT_EQ(read->title, transom::default_window_title);
  EXPECT_EQ(read->width, 800.0);
  EXPECT_EQ(read->height, 600.0);
  // The minimum sizes are optionals that are empty by default, unlike width and height, which
  // default to 800 by 600.
  EXPECT_FALSE(read->min_width);
  EXPECT_FALSE(read->min_height);
  EXPECT_EQ(read->label, "main");
  EXPECT_TRUE(read->create);
  // With no url key the reader falls back to the app's index.html start page.
  EXPECT_EQ(read->url, transom::start_page(transom::app_path{"index.html"}));
  EXPECT_FALSE(read->zoom_hotkeys_enabled);
  EXPECT_TRUE(read->drag_drop_enabled);
  // These options default to true, and every_option_changed sets each of them to false, so a
  // swapped key would show up as a difference.
  EXPECT_TRUE(read->focus && read->focusable && read->visible && read->decorations && read->shadow);
  EXPECT_TRUE(read->allow_link_preview && read->general_autofill_enabled);
  EXPECT_FALSE(read->devtools);
  EXPECT_EQ(read->title_bar_style, transom::title_bar_style::plain);
  EXPECT_EQ(read->scroll_bar_style, transom::scroll_bar_style::default_);

  // One key given leaves every other at the reader's value.
  auto one = transom::window_settings_from_json(json{{"maxWidth", 900}});
  ASSERT_TRUE(one);
  // The expected record is built from the default record, so equality proves that the reader
  // changed max_width and nothing else.
  transom::window_settings expected;
  expected.max_width = 900;
  EXPECT_EQ(*one, expected);
}

TEST(WindowSettingsJson, WritesEveryKeyInOrderAndReadsItBack) {
  const transom::window_settings changed = every_option_changed();
  const auto written = transom::to_json(changed);
  const auto defaults = transom::to_json(transom::window_settings{});
  // 61 is the number of fields that every_option_changed sets. Both records write one key per
  // field, whether or not the value differs from its default.
  ASSERT_EQ(written.size(), 61u);
  ASSERT_EQ(defaults.size(), 61u);

  // Same keys in the same order, and every key carries its own option: each one differs from
  // the default record's.
  auto d = defaults.begin();
  // Walks both objects in step. A key mismatch at any position means the writer's key set or order
  // depends on the values. An equal value means some option was written under another key or not
  // written at all.
  for (auto it = written.begin(); it != written.end(); ++it, ++d) {
    EXPECT_EQ(it.key(), d.key());
    EXPECT_NE(it.value(), d.value()) << it.key();
  }

  auto read = transom::window_settings_from_json(written);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, changed);
  // Writing the record that was read gives back the identical JSON, so reading and then writing
  // loses nothing on this text.
  EXPECT_EQ(transom::to_json(*read), written);

  // The default record's own output must also read back, so every default value, including any
  // null the writer emits, is accepted as input.
  auto back = transom::window_settings_from_json(defaults);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, transom::window_settings{});
}

// Each row pairs a JSON text with the default record changed only in the listed fields. url
// chooses its alternative by the text: an https URL gives external_url, another scheme gives
// custom_protocol_url, and a text without a scheme, relative or starting with '/', gives app_path.
TEST(WindowSettingsJson, ValueForms) {
  struct row {
    const char* input;
    transom::window_settings expected;
  };
  // with builds a default record and lets the lambda change it, so each row states only its
  // differences from the defaults.
  auto with = [](auto set) {
    transom::window_settings w;
    set(w);
    return w;
  };
  // Hex colours read two digits per channel, with alpha 255 when the text is only six digits long.
  // For example "#102030" gives 0x10=16, 0x20=32 and 0x30=48, "a0" gives alpha 160, and uppercase
  // "AB" gives 171. Arrays work the same way: a three-element array also gets alpha 255.
  const row rows[] = {
      {R"({"url": "https://example.test/x"})",
       with([](auto& w) { w.url = transom::external_url{parse_url("https://example.test/x")}; })},
      {R"({"url": "tavelo-test://host/page"})",
       with([](auto& w) { w.url = transom::custom_protocol_url{parse_url("tavelo-test://host/page")}; })},
      {R"({"url": "sub/page.html"})", with([](auto& w) { w.url = transom::app_path{"sub/page.html"}; })},
      {R"({"url": "/index.html"})", with([](auto& w) { w.url = transom::app_path{"/index.html"}; })},
      {R"({"backgroundColor": "#102030"})", with([](auto& w) { w.background_color = transom::rgba_color{16, 32, 48, 255}; })},
      {R"({"backgroundColor": "#102030a0"})", with([](auto& w) { w.background_color = transom::rgba_color{16, 32, 48, 160}; })},
      {R"({"backgroundColor": "#ABCDEF01"})", with([](auto& w) { w.background_color = transom::rgba_color{171, 205, 239, 1}; })},
      {R"({"backgroundColor": [1, 2, 3]})", with([](auto& w) { w.background_color = transom::rgba_color{1, 2, 3, 255}; })},
      {R"({"backgroundColor": [1, 2, 3, 0]})", with([](auto& w) { w.background_color = transom::rgba_color{1, 2, 3, 0}; })},
      {R"({"preventOverflow": true})", with([](auto& w) { w.prevent_overflow = true; })},
      {R"({"preventOverflow": false})", with([](auto& w) { w.prevent_overflow = false; })},
      {R"({"preventOverflow": {"height": 2, "width": 1}})",
       with([](auto& w) { w.prevent_overflow = transom::logical_size{1, 2}; })},
      {R"({"windowEffects": {}})", with([](auto& w) { w.window_effects = transom::window_effects{}; })},
      {R"({"windowEffects": {"effects": ["acrylic"], "color": "#00000080"}})", with([](auto& w) {
         // The missing members stay empty optionals. The alpha "80" in the color gives 128.
         w.window_effects = transom::window_effects{{"acrylic"}, std::nullopt, std::nullopt, transom::rgba_color{0, 0, 0, 128}};
       })},
      {R"({"titleBarStyle": "transparent", "scrollBarStyle": "fluentOverlay", "theme": "light"})", with([](auto& w) {
         w.title_bar_style = transom::title_bar_style::transparent;
         w.scroll_bar_style = transom::scroll_bar_style::fluent_overlay;
         w.theme = transom::theme::light;
       })},
      {R"({"backgroundThrottling": "throttle", "devtools": false, "x": null, "minWidth": 1})", with([](auto& w) {
         // The null x leaves the record equal to one whose x key is absent, while minWidth fills
         // the optional with 1.
         w.background_throttling = transom::background_throttling::throttle;
         w.devtools = false;
         w.min_width = 1;
       })},
  };
  for (const row& r : rows) {
    auto read = transom::window_settings_from_json(json::parse(r.input));
    ASSERT_TRUE(read) << r.input << ": " << read.error().message;
    EXPECT_EQ(*read, r.expected) << r.input;
  }
  // The enumerations keep their numbers.
  EXPECT_EQ(static_cast<int>(transom::title_bar_style::plain), 0);
  EXPECT_EQ(static_cast<int>(transom::title_bar_style::transparent), 1);
  EXPECT_EQ(static_cast<int>(transom::title_bar_style::overlay), 2);
  EXPECT_EQ(static_cast<int>(transom::scroll_bar_style::default_), 0);
  EXPECT_EQ(static_cast<int>(transom::scroll_bar_style::fluent_overlay), 1);
}

// Every row must fail with error_kind::parse and exactly the given message. Nested values are
// named by a dotted path, with array elements named by their index: the 256 in [1, 2, 256] is
// reported at "backgroundColor.2". A missing nested key is reported at the parent's path, while an
// unknown nested key is reported at its own path. Key names are matched case-sensitively, so
// "minwidth" counts as unknown.
TEST(WindowSettingsJson, ErrorsNameTheKey) {
  struct row {
    const char* input;
    const char* message;  // the error's whole message
  };
  const row rows[] = {
      {R"([])", "window settings: expected an object, found an array"},
      {R"(null)", "window settings: expected an object, found null"},
      {R"({"minwidth": 1})", R"(window settings: unknown key "minwidth")"},
      {R"({"width": "800"})", R"(window settings: key "width": expected a number, found a text)"},
      {R"({"minWidth": true})", R"(window settings: key "minWidth": expected a number or null, found a Boolean)"},
      {R"({"label": null})", R"(window settings: key "label": expected a text, found null)"},
      {R"({"resizable": 1})", R"(window settings: key "resizable": expected a Boolean, found a number)"},
      {R"({"url": 5})", R"(window settings: key "url": expected a text, found a number)"},
      {R"({"theme": "blue"})", R"(window settings: key "theme": expected "light" or "dark", found "blue")"},
      {R"({"titleBarStyle": 0})",
       R"(window settings: key "titleBarStyle": expected "plain", "transparent" or "overlay", found a number)"},
      {R"({"backgroundThrottling": 1})",
       R"(window settings: key "backgroundThrottling": expected "disabled", "suspend" or "throttle" or null, found a number)"},
      {R"({"backgroundColor": "#12345"})",
       R"(window settings: key "backgroundColor": expected "#rrggbb" or "#rrggbbaa", found "#12345")"},
      {R"({"backgroundColor": "#12345g"})",
       R"(window settings: key "backgroundColor": expected hexadecimal digits, found "#12345g")"},
      {R"({"backgroundColor": [1, 2, 256]})",
       R"(window settings: key "backgroundColor.2": expected a whole number from 0 to 255, found 256)"},
      {R"({"backgroundColor": [1, 2]})",
       R"(window settings: key "backgroundColor": expected 3 or 4 colour components, found 2)"},
      {R"({"dataStoreIdentifier": [1, 2, 3]})", R"(window settings: key "dataStoreIdentifier": expected 16 bytes, found 3)"},
      {R"({"dataStoreIdentifier": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1.5]})",
       R"(window settings: key "dataStoreIdentifier.15": expected a whole number from 0 to 255, found 1.5)"},
      {R"({"preventOverflow": {"width": 10}})", R"(window settings: key "preventOverflow": missing key "height")"},
      {R"({"preventOverflow": {"width": 1, "height": 2, "depth": 3}})",
       R"(window settings: key "preventOverflow.depth": unknown key "depth")"},
      {R"({"preventOverflow": "yes"})",
       R"(window settings: key "preventOverflow": expected a Boolean or an object {"width", "height"} or null, found a text)"},
      {R"({"windowEffects": {"radius": "x"}})",
       R"(window settings: key "windowEffects.radius": expected a number or null, found a text)"},
      {R"({"windowEffects": {"effects": ["mica", 3]}})",
       R"(window settings: key "windowEffects.effects.1": expected a text, found a number)"},
      {R"({"trafficLightPosition": [1, 2]})",
       R"(window settings: key "trafficLightPosition": expected an object {"x", "y"} or null, found an array)"},
      {R"({"dataDirectory": 7})", R"(window settings: key "dataDirectory": expected a path text or null, found a number)"},
      {R"({"devtools": "yes"})", R"(window settings: key "devtools": expected a Boolean or null, found a text)"},
  };
  for (const row& r : rows) {
    auto read = transom::window_settings_from_json(json::parse(r.input));
    ASSERT_FALSE(read) << r.input;
    EXPECT_EQ(read.error().kind, transom::error_kind::parse) << r.input;
    EXPECT_EQ(read.error().message, r.message) << r.input;
  }

  // The end of this message comes from the URL parser, so only the prefix naming the key is
  // compared.
  auto bad_proxy = transom::window_settings_from_json(json{{"proxyUrl", "no scheme here"}});
  ASSERT_FALSE(bad_proxy);
  EXPECT_TRUE(bad_proxy.error().message.starts_with(R"(window settings: key "proxyUrl": not a URL: )"))
      << bad_proxy.error().message;
}

TEST(EngineArguments, DefaultsUnlessTheWindowGivesItsOwn) {
  constexpr std::string_view defaults =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
  struct row {
    std::optional<std::string> args;
    std::optional<std::string_view> proxy;
    std::string expected;
  };
  const row rows[] = {
      {std::nullopt, std::nullopt, std::string(defaults)},
      {"--lang=de", std::nullopt, "--lang=de"},
      {"", std::nullopt, ""},
      {std::nullopt, "http://127.0.0.1:3128/", std::string(defaults) + " --proxy-server=http://127.0.0.1:3128"},
      {"--lang=de", "socks5://127.0.0.1:1080", "--lang=de --proxy-server=socks5://127.0.0.1:1080"},
      {std::nullopt, "http://proxy.test/", std::string(defaults) + " --proxy-server=http://proxy.test"},
  };
  for (const row& r : rows) {
    transom::window_settings w;
    w.additional_browser_args = r.args;
    // proxy_url is set only for rows that give one, so the other rows keep the record's default.
    if (r.proxy) w.proxy_url = parse_url(*r.proxy);
    // "(none)" stands for absent args in the failure output, so it cannot be confused with the row
    // whose args are empty.
    EXPECT_EQ(transom::engine_arguments(w), r.expected) << r.args.value_or("(none)") << " " << r.proxy.value_or("");
  }
}

}  // namespace
