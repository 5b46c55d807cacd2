// The window-settings format: one JSON key per option of the record, read strictly.

#include "transom/window_settings.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace transom {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// What is wrong with a value: where below the key (empty for the value itself) and what.
struct problem {
  // The member path below the key, grown by inside() from the inside out: a bad third colour
  // component gives "2", then "color.2", and the top-level reader makes it
  // "windowEffects.color.2".
  std::string path;
  std::string message;
  // Set only by expected(). The optional reader relies on it to add " or null" to a mismatch of
  // the value itself, and never to a bad enumeration name or range.
  bool wrong_type = false;  // the message is "expected <what>, found <type>"
};
using problem_or_none = std::optional<problem>;

// Turns the value's JSON type into the noun that ends an "expected …, found …" message. The three
// number kinds share "a number", since every number reader accepts all three.
std::string_view type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a Boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::binary: return "binary data";
    case json::value_t::discarded: return "a discarded value";
  }
  // Reached only for a type value that no case above names.
  return "an unknown value";
}

// The path starts empty and is filled in by inside() as the problem travels up to the key.
problem expected(std::string_view what, const json& v) {
  return problem{{}, "expected " + std::string(what) + ", found " + std::string(type_name(v)), true};
}

// A problem found in member `key` of an object value.
problem inside(std::string_view key, problem p) {
  // Example: inside("color", {path "2"}) gives "color.2", and inside("2", {path ""}) gives "2".
  p.path = p.path.empty() ? std::string(key) : std::string(key) + '.' + p.path;
  return p;
}

// Copies the UTF-8 code units one by one into a char string, so the bytes are unchanged; text_path
// below converts the same way in the other direction.
std::string path_text(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path text_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// --- the names of enumerations --------------------------------------------------------------------

template <class E>
struct names;

// Each names<E> gives `what`, the choices as they appear in messages, and `table`, which the
// enumeration reader and writer both search in order. Names are matched exactly, including case.
template <>
struct names<theme> {
  static constexpr std::string_view what = R"("light" or "dark")";
  static constexpr std::array<std::pair<theme, std::string_view>, 2> table{{
      {theme::light, "light"},
      {theme::dark, "dark"},
  }};
};

template <>
struct names<title_bar_style> {
  static constexpr std::string_view what = R"("plain", "transparent" or "overlay")";
  static constexpr std::array<std::pair<title_bar_style, std::string_view>, 3> table{{
      {title_bar_style::plain, "plain"},
      {title_bar_style::transparent, "transparent"},
      {title_bar_style::overlay, "overlay"},
  }};
};

template <>
struct names<scroll_bar_style> {
  static constexpr std::string_view what = R"("default" or "fluentOverlay")";
  static constexpr std::array<std::pair<scroll_bar_style, std::string_view>, 2> table{{
      {scroll_bar_style::default_, "default"},
      {scroll_bar_style::fluent_overlay, "fluentOverlay"},
  }};
};

template <>
struct names<background_throttling> {
  static constexpr std::string_view what = R"("disabled", "suspend" or "throttle")";
  static constexpr std::array<std::pair<background_throttling, std::string_view>, 3> table{{
      {background_throttling::disabled, "disabled"},
      {background_throttling::suspend, "suspend"},
      {background_throttling::throttle, "throttle"},
  }};
};

// --- reading one value ------------------------------------------------------------------------------

problem_or_none decode(const json& v, bool& out) {
  if (!v.is_boolean()) return expected("a Boolean", v);
  out = v.get<bool>();
  return std::nullopt;
}

// Any JSON number is accepted; integers are converted to double.
problem_or_none decode(const json& v, double& out) {
  if (!v.is_number()) return expected("a number", v);
  out = v.get<double>();
  return std::nullopt;
}

problem_or_none decode(const json& v, std::string& out) {
  if (!v.is_string()) return expected("a text", v);
  out = v.get<std::string>();
  return std::nullopt;
}

problem_or_none decode(const json& v, std::filesystem::path& out) {
  if (!v.is_string()) return expected("a path text", v);
  out = text_path(v.get<std::string>());
  return std::nullopt;
}

// Once the value is a string this never fails. Text that does not parse as a URL is kept unchanged
// as an app path, a parsed URL that is_special() becomes an external URL, and any other parsed URL
// becomes a custom-protocol URL.
problem_or_none decode(const json& v, start_page& out) {
  if (!v.is_string()) return expected("a text", v);
  const std::string text = v.get<std::string>();
  // Only an absolute URL parses without a base; any other text is a path of the front end.
  auto parsed = url::parse(text);
  if (!parsed) {
    out = app_path{text};
  } else if (parsed->is_special()) {
    out = external_url{std::move(*parsed)};
  } else {
    out = custom_protocol_url{std::move(*parsed)};
  }
  return std::nullopt;
}

template <class E>
  requires std::is_enum_v<E>
problem_or_none decode(const json& v, E& out) {
  // A value that is not a string is a type mismatch, but an unknown name is not. For an optional,
  // "found a number" therefore gets " or null", and "found \"blue\"" does not.
  if (!v.is_string()) return expected(names<E>::what, v);
  const std::string text = v.get<std::string>();
  for (const auto& [value, name] : names<E>::table) {
    if (name == text) {
      out = value;
      return std::nullopt;
    }
  }
  return problem{{}, "expected " + std::string(names<E>::what) + ", found \"" + text + '"'};
}

// Only JSON integers from 0 to 255 pass, so 1.5 and 256 are both refused. The message prints the
// value itself with dump(), not its type.
problem_or_none decode_byte(const json& v, std::uint8_t& out) {
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255)
    return problem{{}, "expected a whole number from 0 to 255, found " + v.dump()};
  out = static_cast<std::uint8_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// Expects exactly two characters. Example: "7f" gives 7 * 16 + 15 = 127, and any character outside
// 0-9, a-f and A-F gives nullopt.
std::optional<std::uint8_t> hex_byte(std::string_view two) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const int hi = digit(two[0]);
  const int lo = digit(two[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

problem_or_none decode(const json& v, rgba_color& out) {
  if (v.is_string()) {
    const std::string text = v.get<std::string>();
    // The lengths count the '#', so "#rrggbb" is 7 and "#rrggbbaa" is 9.
    const bool shape = text.size() == 7 || text.size() == 9;
    if (!shape || text[0] != '#') return problem{{}, "expected \"#rrggbb\" or \"#rrggbbaa\", found \"" + text + '"'};
    // Alpha starts at 255, so a colour without its fourth byte is opaque.
    std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
    // Reads pairs after the '#' while a whole pair remains. For length 7 that is i = 0, 1, 2 (at i
    // = 3, 7 < 7 fails), so "#ff8000" gives {255, 128, 0, 255}; length 9 also reads i = 3, the
    // alpha.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
      auto byte = hex_byte(std::string_view(text).substr(1 + i * 2, 2));
      if (!byte) return problem{{}, "expected hexadecimal digits, found \"" + text + '"'};
      bytes[i] = *byte;
    }
    out = rgba_color{bytes[0], bytes[1], bytes[2], bytes[3]};
    return std::nullopt;
  }
  // The array form [r, g, b] or [r, g, b, a] follows the same rule for alpha. A bad component is
  // reported under its index, such as path "1" for [0, -1, 0].
  if (v.is_array()) {
    if (v.size() != 3 && v.size() != 4)
      return problem{{}, "expected 3 or 4 colour components, found " + std::to_string(v.size())};
    std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (auto p = decode_byte(v[i], bytes[i])) return inside(std::to_string(i), std::move(*p));
    }
    out = rgba_color{bytes[0], bytes[1], bytes[2], bytes[3]};
    return std::nullopt;
  }
  return expected("a colour (\"#rrggbbaa\" or [r, g, b, a])", v);
}

// The size must be exactly 16. Each element passes the same 0 to 255 check as a colour component,
// and a failure is reported under its index.
problem_or_none decode(const json& v, std::array<std::uint8_t, 16>& out) {
  if (!v.is_array()) return expected("an array of 16 bytes", v);
  if (v.size() != out.size()) return problem{{}, "expected 16 bytes, found " + std::to_string(v.size())};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (auto p = decode_byte(v[i], out[i])) return inside(std::to_string(i), std::move(*p));
  }
  return std::nullopt;
}

// Declared ahead so that the non-template readers below, such as the window_effects one, can call
// it for their optional members before its definition.
template <class T>
problem_or_none decode(const json& v, std::optional<T>& out);

// An object whose members are read by `read(key, value)`; every key in `required` must be there.
template <class Read>
problem_or_none decode_object(const json& v, std::string_view what, std::initializer_list<std::string_view> required,
                              Read read) {
  // Required keys are all checked before any member is read, so a missing key is reported even
  // when another member is also wrong. Members are then read in the object's iteration order, and
  // the first failure stops the read.
  if (!v.is_object()) return expected(what, v);
  for (std::string_view key : required) {
    if (!v.contains(key)) return problem{{}, "missing key \"" + std::string(key) + '"'};
  }
  for (const auto& [key, member] : v.items()) {
    if (auto p = read(std::string_view(key), member)) return inside(key, std::move(*p));
  }
  return std::nullopt;
}

// Not marked as a type mismatch, so an optional never adds " or null" to it.
problem unknown_key(std::string_view key) { return problem{{}, "unknown key \"" + std::string(key) + '"'}; }

// Both keys are required and any other key is refused. Members are written into `out` as they are
// read, so a failed read can leave it partly changed.
problem_or_none decode(const json& v, logical_size& out) {
  return decode_object(v, R"(an object {"width", "height"})", {"width", "height"},
                       [&](std::string_view key, const json& member) -> problem_or_none {
                         if (key == "width") return decode(member, out.width);
                         if (key == "height") return decode(member, out.height);
                         return unknown_key(key);
                       });
}

problem_or_none decode(const json& v, logical_position& out) {
  return decode_object(v, R"(an object {"x", "y"})", {"x", "y"},
                       [&](std::string_view key, const json& member) -> problem_or_none {
                         if (key == "x") return decode(member, out.x);
                         if (key == "y") return decode(member, out.y);
                         return unknown_key(key);
                       });
}

// true or false is stored as the flag. An object is read as a margin size through a local copy, so
// `out` stays unchanged if the size is bad.
problem_or_none decode(const json& v, prevent_overflow& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return std::nullopt;
  }
  // Checked here so the mismatch message names both accepted forms, not only the object.
  if (!v.is_object()) return expected(R"(a Boolean or an object {"width", "height"})", v);
  logical_size margin;
  if (auto p = decode(v, margin)) return p;
  out = margin;
  return std::nullopt;
}

// No key is required: a key that is absent keeps the default of a fresh window_effects. The whole
// record is built locally and moved in only on success.
problem_or_none decode(const json& v, window_effects& out) {
  window_effects effects;
  auto p = decode_object(v, "an object {\"effects\", \"state\", \"radius\", \"color\"}", {},
                         [&](std::string_view key, const json& member) -> problem_or_none {
                           if (key == "effects") {
                             if (!member.is_array()) return expected("an array of texts", member);
                             // Each entry must be a text. A bad one is reported under its index,
                             // for example "effects.3".
                             for (std::size_t i = 0; i < member.size(); ++i) {
                               std::string name;
                               if (auto q = decode(member[i], name)) return inside(std::to_string(i), std::move(*q));
                               effects.effects.push_back(std::move(name));
                             }
                             return std::nullopt;
                           }
                           if (key == "state") return decode(member, effects.state);
                           if (key == "radius") return decode(member, effects.radius);
                           if (key == "color") return decode(member, effects.color);
                           return unknown_key(key);
                         });
  if (p) return p;
  out = std::move(effects);
  return std::nullopt;
}

// null clears the optional. Any other value is read into a fresh T, so `out` keeps its old value
// when the read fails.
template <class T>
problem_or_none decode(const json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (auto p = decode(v, value)) {
    // Only a mismatch of this value itself is widened. "expected a number, found a text" becomes
    // "expected a number or null, found a text"; problems with a path below this value pass
    // through unchanged.
    if (p->path.empty() && p->wrong_type) p->message.insert(p->message.rfind(", found"), " or null");
    return p;
  }
  out = std::move(value);
  return std::nullopt;
}

// A URL has no empty value to read into: it is read straight into the optional.
problem_or_none decode(const json& v, std::optional<url>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!v.is_string()) return expected("a URL text or null", v);
  auto parsed = url::parse(v.get<std::string>());
  if (!parsed) return problem{{}, "not a URL: " + parsed.error().message};
  out = std::move(*parsed);
  return std::nullopt;
}

// --- writing one value ------------------------------------------------------------------------------

ordered_json encode(bool v) { return v; }
ordered_json encode(double v) { return v; }
ordered_json encode(const std::string& v) { return v; }
// Written as its UTF-8 text, the same form that the path reader turns back into a path.
ordered_json encode(const std::filesystem::path& v) { return path_text(v); }
ordered_json encode(const url& v) { return v.href(); }

// An app path is written as its text, and both URL kinds are written as their href. Reading the
// text back sorts it again by whether it parses as a URL.
ordered_json encode(const start_page& v) {
  if (const auto* path = std::get_if<app_path>(&v)) return path->path;
  if (const auto* external = std::get_if<external_url>(&v)) return external->address.href();
  return std::get<custom_protocol_url>(v).address.href();
}

// Searches the same table as the reader, so each enumerator is written under the name the reader
// accepts.
template <class E>
  requires std::is_enum_v<E>
ordered_json encode(E v) {
  for (const auto& [value, name] : names<E>::table) {
    if (value == v) return std::string(name);
  }
  return nullptr;  // not reached: every enumerator has a name
}

// Always written as a four-element array [r, g, b, a], even when it was read from "#rrggbb" text;
// the array reader accepts this form.
ordered_json encode(const rgba_color& v) { return ordered_json::array({v.r, v.g, v.b, v.a}); }

ordered_json encode(const std::array<std::uint8_t, 16>& v) {
  ordered_json out = ordered_json::array();
  for (std::uint8_t byte : v) out.push_back(byte);
  return out;
}

// ordered_json keeps the keys in the order written here.
ordered_json encode(const logical_size& v) { return ordered_json{{"width", v.width}, {"height", v.height}}; }
ordered_json encode(const logical_position& v) { return ordered_json{{"x", v.x}, {"y", v.y}}; }

ordered_json encode(const prevent_overflow& v) {
  if (const bool* flag = std::get_if<bool>(&v)) return *flag;
  return encode(std::get<logical_size>(v));
}

// Declared before the optional template and defined after it, because its definition writes
// members through that template.
ordered_json encode(const window_effects& v);

// An empty optional is written as null, which the optional reader turns back into an empty
// optional.
template <class T>
ordered_json encode(const std::optional<T>& v) {
  return v ? encode(*v) : ordered_json(nullptr);
}

// All four keys are always written, whichever of them the input had.
ordered_json encode(const window_effects& v) {
  ordered_json out = ordered_json::object();
  out["effects"] = v.effects;
  out["state"] = encode(v.state);
  out["radius"] = encode(v.radius);
  out["color"] = encode(v.color);
  return out;
}

// --- the record's keys, in order ----------------------------------------------------------------------

struct field {
  std::string_view key;
  problem_or_none (*read)(const json&, window_settings&);
  ordered_json (*write)(const window_settings&);
};

// The member pointer selects the decode and encode overloads from the member's type. The lambdas
// capture nothing, so they convert to the plain function pointers of field.
template <auto member>
constexpr field make_field(std::string_view key) {
  return field{
      key,
      [](const json& v, window_settings& s) { return decode(v, s.*member); },
      [](const window_settings& s) { return encode(s.*member); },
  };
}

using ws = window_settings;
// The order of this table is the key order of to_json's output. Reading looks keys up in it by
// name.
constexpr std::array fields{
    make_field<&ws::label>("label"),
    make_field<&ws::create>("create"),
    make_field<&ws::url>("url"),
    make_field<&ws::user_agent>("userAgent"),
    make_field<&ws::drag_drop_enabled>("dragDropEnabled"),
    make_field<&ws::center>("center"),
    make_field<&ws::x>("x"),
    make_field<&ws::y>("y"),
    make_field<&ws::width>("width"),
    make_field<&ws::height>("height"),
    make_field<&ws::min_width>("minWidth"),
    make_field<&ws::min_height>("minHeight"),
    make_field<&ws::max_width>("maxWidth"),
    make_field<&ws::max_height>("maxHeight"),
    make_field<&ws::prevent_overflow>("preventOverflow"),
    make_field<&ws::resizable>("resizable"),
    make_field<&ws::maximizable>("maximizable"),
    make_field<&ws::minimizable>("minimizable"),
    make_field<&ws::closable>("closable"),
    make_field<&ws::title>("title"),
    make_field<&ws::fullscreen>("fullscreen"),
    make_field<&ws::focus>("focus"),
    make_field<&ws::focusable>("focusable"),
    make_field<&ws::transparent>("transparent"),
    make_field<&ws::maximized>("maximized"),
    make_field<&ws::visible>("visible"),
    make_field<&ws::decorations>("decorations"),
    make_field<&ws::always_on_bottom>("alwaysOnBottom"),
    make_field<&ws::always_on_top>("alwaysOnTop"),
    make_field<&ws::visible_on_all_workspaces>("visibleOnAllWorkspaces"),
    make_field<&ws::content_protected>("contentProtected"),
    make_field<&ws::skip_taskbar>("skipTaskbar"),
    make_field<&ws::window_classname>("windowClassname"),
    make_field<&ws::theme>("theme"),
    make_field<&ws::title_bar_style>("titleBarStyle"),
    make_field<&ws::traffic_light_position>("trafficLightPosition"),
    make_field<&ws::hidden_title>("hiddenTitle"),
    make_field<&ws::accept_first_mouse>("acceptFirstMouse"),
    make_field<&ws::tabbing_identifier>("tabbingIdentifier"),
    make_field<&ws::additional_browser_args>("additionalBrowserArgs"),
    make_field<&ws::shadow>("shadow"),
    make_field<&ws::window_effects>("windowEffects"),
    make_field<&ws::incognito>("incognito"),
    make_field<&ws::parent>("parent"),
    make_field<&ws::proxy_url>("proxyUrl"),
    make_field<&ws::zoom_hotkeys_enabled>("zoomHotkeysEnabled"),
    make_field<&ws::browser_extensions_enabled>("browserExtensionsEnabled"),
    make_field<&ws::use_https_scheme>("useHttpsScheme"),
    make_field<&ws::devtools>("devtools"),
    make_field<&ws::background_color>("backgroundColor"),
    make_field<&ws::background_throttling>("backgroundThrottling"),
    make_field<&ws::javascript_disabled>("javascriptDisabled"),
    make_field<&ws::allow_link_preview>("allowLinkPreview"),
    make_field<&ws::disable_input_accessory_view>("disableInputAccessoryView"),
    make_field<&ws::data_directory>("dataDirectory"),
    make_field<&ws::data_store_identifier>("dataStoreIdentifier"),
    make_field<&ws::scroll_bar_style>("scrollBarStyle"),
    make_field<&ws::activity_name>("activityName"),
    make_field<&ws::created_by_activity_name>("createdByActivityName"),
    make_field<&ws::requested_by_scene_identifier>("requestedBySceneIdentifier"),
    make_field<&ws::general_autofill_enabled>("generalAutofillEnabled"),
};
// Guards against an option being added to or dropped from the table without the count here being
// changed as well.
static_assert(fields.size() == 61, "one key per option of the record");

// Example: "window settings: key \"windowEffects.color.2\": expected a whole number from 0 to 255,
// found 300". A problem with the value as a whole has no key part.
std::unexpected<error> settings_error(const problem& p) {
  std::string message = "window settings: ";
  if (!p.path.empty()) message += "key \"" + p.path + "\": ";
  message += p.message;
  return make_error(error_kind::parse, std::move(message));
}

}  // namespace

// Starts from a default-constructed record, so a key that is absent keeps its default. Keys are
// read in the JSON object's own order, which for nlohmann::json is sorted by key, and the first
// unknown key or bad value ends the read with that one error.
result<window_settings> window_settings_from_json(const nlohmann::json& value) {
  try {
    if (!value.is_object()) return settings_error(expected("an object", value));
    window_settings settings;
    for (const auto& [key, member] : value.items()) {
      // A linear search of the table, matching keys exactly.
      const auto* f = std::find_if(fields.begin(), fields.end(), [&](const field& x) { return x.key == key; });
      if (f == fields.end()) return settings_error(unknown_key(key));
      if (auto p = f->read(member, settings)) return settings_error(inside(key, std::move(*p)));
    }
    return settings;
  } catch (const nlohmann::json::exception& e) {
    // Every access above checks its type first; this is the backstop that keeps the promise.
    return make_error(error_kind::parse, std::string("window settings: ") + e.what());
  }
}

// Writes every key of the table in table order, with null for each empty optional, so the output
// has all 61 keys whatever the record holds.
nlohmann::ordered_json to_json(const window_settings& settings) {
  ordered_json out = ordered_json::object();
  for (const field& f : fields) out[std::string(f.key)] = f.write(settings);
  return out;
}

}  // namespace transom
