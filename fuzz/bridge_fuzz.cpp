// The bridge under arbitrary messages: decoding, the kind of call and the whole path from a
// posted text to the answer must never crash or throw; whatever decodes keeps to the limits, and
// every answer is ASCII that the page can parse.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/transom/bridge_support.hpp"

namespace {

namespace td = transom::detail;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "bridge_fuzz: %s\n  %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool has_control(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

void check_ascii(std::string_view text, const char* what) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20) fail(what, text);
}

void check_message(const td::bridge_message& m) {
  if (m.cmd.empty() || m.cmd.size() > td::max_command_bytes || has_control(m.cmd)) fail("a bad command decoded", m.cmd);
  if (m.headers.size() > td::max_headers) fail("too many headers decoded");
  for (const auto& [name, value] : m.headers)
    if (name.empty() || name.size() > td::max_header_name_bytes || value.size() > td::max_header_value_bytes)
      fail("a bad header decoded", name);
  const auto target = td::parse_call(m.cmd);
  if (target.plugin.find('|') != std::string_view::npos || target.command.find('|') != std::string_view::npos)
    fail("a call part holds a bar", m.cmd);
}

// One shell's bridge for each transport, built once: an empty grant table, the channel plug-in.
struct fixture : bridge_test::bridge_under_test {
  explicit fixture(td::bridge_transport transport)
      : bridge_under_test({.transport = transport, .log = bridge_test::bridge_options::lines::discarded}) {
    (void)plugins.add(td::make_channel_plugin(channels), nullptr);
  }
};

// Raw input cannot carry a fixture's random key: it names the key by this placeholder instead.
constexpr std::string_view key_placeholder = "$KEY";

std::string with_key(std::string_view input, std::string_view key) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = input.find(key_placeholder, at);
    text += input.substr(at, found - at);
    if (found == std::string_view::npos) return text;
    text += key;
    at = found + key_placeholder.size();
  }
}

void check_answer(const std::optional<td::bridge_reply>& reply, std::string_view cmd) {
  if (!reply) fail("a call with the right key got no answer", cmd);
  if (reply->ok) fail("a call was granted by an empty table", cmd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture webkit(td::bridge_transport::webkit_message_handler);
  static fixture webview2(td::bridge_transport::webview2_web_message);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto m = td::decode_message(input)) {
    check_message(*m);
    // The same call with the right key (the key's text as the bridge script carries it): decided
    // by the gate and dispatch, always answered.
    const std::string cmd = m->cmd;
    m->key = webkit.key_text;
    for (std::string_view address : {"https://planner.tavelo.cloud/app", "https://other.tavelo.test/"})
      check_answer(webkit.bridge().call(td::bridge_page{"main", "main", address}, *m), cmd);
  }
  (void)td::parse_call(input);

  if (auto answer = webkit.receive(bridge_test::hosted_address, with_key(input, webkit.key_text))) {
    check_ascii(*answer, "an answer is not printable ASCII");
    const auto parsed = nlohmann::json::parse(*answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("ok") || !parsed.contains("value"))
      fail("an answer is not the page's answer form", *answer);
  }
  if (auto answer = webview2.receive(bridge_test::hosted_address, with_key(input, webview2.key_text))) check_ascii(*answer, "a reply script is not printable ASCII");

  // Any text as a string literal: ASCII, no "<", and it reads back as the text.
  const std::string literal = td::js_string_literal(input);
  check_ascii(literal, "a string literal is not printable ASCII");
  if (literal.find('<') != std::string::npos) fail("a string literal holds <", literal);
  const auto back = nlohmann::json::parse(literal, nullptr, false);
  if (back.is_discarded() || !back.is_string()) fail("a string literal does not read back", literal);
  return 0;
}
