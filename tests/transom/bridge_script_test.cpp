// The page side of the bridge in a real JavaScript engine (JavaScriptCore, the engine WebKitGTK
// pages run on), with the engine's message channel stood in for by a few lines of script.

#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bridge/script.hpp"
#include "tests/transom/bridge_support.hpp"

namespace {

using transom::detail::bridge_reply;
using transom::detail::bridge_transport;

// A fresh global object that looks like a top-level page to the bridge, plus a stand-in for the
// engine's channel: "webkit" answers each post with a promise the test settles, "webview2" only
// records what was posted.
constexpr std::string_view page_setup = R"js(
  globalThis.window = globalThis;
  globalThis.top = globalThis;
  globalThis.alerts = 0;
  globalThis.alert = function () { alerts++; };
  globalThis.posted = [];
  globalThis.answers = [];
  window.webkit = { messageHandlers: { transom: { postMessage: function (text) {
    posted.push(text);
    return new Promise(function (resolve) { answers.push(resolve); });
  } } } };
  window.chrome = { webview: { postMessage: function (text) { posted.push(text); } } };
  globalThis.crypto = { getRandomValues: function (a) {
    for (let i = 0; i < a.length; i++) a[i] = Math.floor(Math.random() * 256);
    return a;
  } };
  // What the page's own scripts learn about its calls.
  globalThis.results = [];
  globalThis.call = function (cmd, payload, options) {
    const slot = { state: "pending" };
    results.push(slot);
    window.__transom__.invoke(cmd, payload, options).then(
        function (v) { slot.state = "resolved"; slot.value = v; },
        function (e) { slot.state = "rejected"; slot.value = e; slot.type = e && e.constructor && e.constructor.name; });
    return results.length - 1;
  };
)js";

class page {
 public:
  explicit page(bridge_transport transport, std::string_view before_bridge = {}) : m_context(jsc_context_new()) {
    auto key = transom::invoke_key::generate();
    EXPECT_TRUE(key);
    m_key_text = bridge_test::key_text(*key);
    run(page_setup);
    if (!before_bridge.empty()) run(before_bridge);
    run(transom::detail::make_bridge_script(*key, transport));
    m_key = std::make_unique<transom::invoke_key>(std::move(*key));
  }
  ~page() { g_object_unref(m_context); }

  // Runs `code`; returns its value as JSON text ("undefined" when it has none). Promise jobs run
  // when the engine returns from the evaluation.
  std::string run(std::string_view code) {
    JSCValue* value = jsc_context_evaluate(m_context, code.data(), static_cast<gssize>(code.size()));
    if (JSCException* e = jsc_context_get_exception(m_context)) {
      ADD_FAILURE() << "script failed: " << jsc_exception_get_message(e) << "\n" << code.substr(0, 200);
      jsc_context_clear_exception(m_context);
    }
    std::string out = "undefined";
    if (value && !jsc_value_is_undefined(value)) {
      char* json = jsc_value_to_json(value, 0);
      if (json) out = json;
      g_free(json);
    }
    if (value) g_object_unref(value);
    return out;
  }

  nlohmann::json json(std::string_view code) { return nlohmann::json::parse(run(code)); }

  // Hands `text` to the page as a JavaScript string value, never as script.
  void set_text(const char* name, std::string_view text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* v = jsc_value_new_string_from_bytes(m_context, bytes);
    jsc_context_set_value(m_context, name, v);
    g_object_unref(v);
    g_bytes_unref(bytes);
  }

  const std::string& key_text() const { return m_key_text; }
  const transom::invoke_key& key() const { return *m_key; }

 private:
  JSCContext* m_context;
  std::string m_key_text;
  std::unique_ptr<transom::invoke_key> m_key;
};

TEST(BridgeScript, PostsTheFourMembersWithTheKey) {
  page p(bridge_transport::webkit_message_handler);
  p.run(R"js(call("plugin:window|title", {n: 1}, {headers: {"Transom-Channel-Id": "5"}}))js");
  const auto posted = p.json("posted");
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_TRUE(posted[0].is_string()) << "the bridge posts text";
  const auto message = nlohmann::json::parse(posted[0].get<std::string>());
  EXPECT_EQ(message, nlohmann::json({{"cmd", "plugin:window|title"},
                                     {"payload", {{"n", 1}}},
                                     {"headers", {{"Transom-Channel-Id", "5"}}},
                                     {"key", p.key_text()}}));
  EXPECT_TRUE(p.key().matches(message["key"].get<std::string>()));

  // No payload is null, no options no headers.
  p.run(R"js(call("foo"))js");
  const auto second = nlohmann::json::parse(p.json("posted[1]").get<std::string>());
  EXPECT_EQ(second["payload"], nullptr);
  EXPECT_EQ(second["headers"], nlohmann::json::object());
}

TEST(BridgeScript, AnswersAreDataNeverScript) {
  const std::string hostile[] = {
      R"(</script><script>alert(1)</script>)",
      R"("); alert(1); (")",
      R"('); alert(1); (')",
      "\\\"); alert(1); //",
      "line\u2028separator\u2029and ${alert(1)} `template`",
  };
  for (bridge_transport transport : {bridge_transport::webkit_message_handler, bridge_transport::webview2_web_message}) {
    page p(transport);
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
      const std::string& text = hostile[i];
      for (bool ok : {true, false}) {
        p.run(R"js(call("x"))js");
        const std::string index = p.run("results.length - 1");
        const bridge_reply reply{ok, text};
        if (transport == bridge_transport::webkit_message_handler) {
          p.set_text("answer", transom::detail::encode_reply(reply));
          p.run("answers[answers.length - 1](answer)");
        } else {
          const auto envelope = nlohmann::json::parse(p.json("posted[posted.length - 1]").get<std::string>());
          p.run(transom::detail::reply_script(envelope["id"].get<std::string>(), reply));
        }
        const auto slot = p.json("results[" + index + "]");
        EXPECT_EQ(slot["state"], ok ? "resolved" : "rejected") << text;
        EXPECT_EQ(slot["value"], text);
      }
    }
    EXPECT_EQ(p.run("alerts"), "0");
  }
}

TEST(BridgeScript, OnlyTheShellsAnswerSettlesACall) {
  page p(bridge_transport::webkit_message_handler);
  p.run(R"js(call("x"))js");
  // The engine's automatic answer to a call the shell dropped, and texts that are not the
  // shell's answer form, leave the call pending.
  p.run("answers[0](undefined)");
  EXPECT_EQ(p.json("results[0].state"), "pending");
  for (std::string_view junk : {"\"not json", "[true, 1]", "{\"ok\": 1, \"value\": 2}", "null"}) {
    p.run(R"js(call("x"))js");
    p.set_text("answer", junk);
    p.run("answers[answers.length - 1](answer)");
    EXPECT_EQ(p.json("results[results.length - 1].state"), "pending") << junk;
  }

  // Through reply(), only a pending call's id is answered, and only once.
  page w(bridge_transport::webview2_web_message);
  w.run(R"js(call("x"))js");
  const auto id = nlohmann::json::parse(w.json("posted[0]").get<std::string>())["id"].get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  w.run(transom::detail::reply_script(std::string(32, '0'), {true, "spoofed"}));
  EXPECT_EQ(w.json("results[0].state"), "pending");
  w.run(transom::detail::reply_script(id, {true, "first"}));
  w.run(transom::detail::reply_script(id, {false, "second"}));
  EXPECT_EQ(w.json("results[0]"), nlohmann::json({{"state", "resolved"}, {"value", "first"}}));
}

TEST(BridgeScript, ThePageCannotReachTheKey) {
  // Everything the page could hook after the bridge ran: prototype setters and toJSON, the
  // global JSON and Reflect, Object.keys. Each hook records what it was shown.
  page p(bridge_transport::webkit_message_handler);
  p.run(R"js(
    globalThis.seen = [];
    const realStringify = JSON.stringify;
    let recording = false;
    const record = function (x) {
      if (recording) return;
      recording = true;
      try { seen.push(realStringify(x)); } catch (e) { seen.push(String(x)); }
      recording = false;
    };
    Object.defineProperty(Object.prototype, "key", { set: function (v) { record(v); }, configurable: true });
    Object.defineProperty(Object.prototype, "cmd", { set: function (v) { record(v); }, configurable: true });
    Object.prototype.toJSON = function () { record(this); return this; };
    JSON.stringify = function (v) { record(v); return realStringify(v); };
    Reflect.apply = function (f, t, args) { record(args); return f.apply(t, args); };
    Object.keys = function (o) { record(o); return []; };
    globalThis.invokeSource = String(window.__transom__.invoke);
  )js");
  p.run(R"js(call("plugin:window|title", {a: 1}, {headers: {h: "v"}}))js");
  EXPECT_EQ(p.json("posted.length"), 1);
  const std::string seen = p.run("seen.join('\\n')");
  EXPECT_EQ(seen.find(p.key_text()), std::string::npos) << seen;
  EXPECT_EQ(p.run("invokeSource").find(p.key_text()), std::string::npos);
  EXPECT_EQ(p.run("Object.getOwnPropertyNames(window.__transom__).join()"), "\"invoke\"");

  // The bridge object cannot be replaced, removed or changed (page scripts in sloppy mode fail
  // silently, strict ones with a TypeError).
  p.run(R"js(
    delete Object.prototype.toJSON;
    globalThis.before = window.__transom__;
    globalThis.invokeBefore = before.invoke;
    window.__transom__ = {};
    delete window.__transom__;
    try { Object.defineProperty(window, "__transom__", { value: 1 }); } catch (e) {}
    window.__transom__.invoke = null;
    (function () { "use strict"; try { window.__transom__.invoke = null; } catch (e) { globalThis.strictError = e.constructor.name; } })();
  )js");
  EXPECT_EQ(p.json("window.__transom__ === before && window.__transom__.invoke === invokeBefore"), true);
  EXPECT_EQ(p.json("strictError"), "TypeError");
}

TEST(BridgeScript, NotInFrames) {
  // A frame's global: `top` is another window.
  page p(bridge_transport::webkit_message_handler, "globalThis.top = {};");
  EXPECT_EQ(p.json("typeof window.__transom__"), "undefined");
}

TEST(BridgeScript, BadArgumentsAreRejectedBeforeAnythingIsPosted) {
  page p(bridge_transport::webkit_message_handler);
  struct row {
    std::string_view call;
    std::string_view error_type;
  };
  const row rows[] = {
      {R"js(call(1))js", "TypeError"},
      {R"js(call({}))js", "TypeError"},
      {R"js(call("x", null, {headers: "h"}))js", "TypeError"},
      {R"js(call("x", null, {headers: {n: 1}}))js", "TypeError"},
      {R"js(call("x", "a".repeat(2 * 1024 * 1024)))js", "RangeError"},
  };
  for (const row& r : rows) {
    const std::string index = p.run(r.call);
    EXPECT_EQ(p.json("results[" + index + "].state"), "rejected") << r.call;
    EXPECT_EQ(p.json("results[" + index + "].type"), r.error_type) << r.call;
  }
  EXPECT_EQ(p.json("posted.length"), 0);
}

}  // namespace
