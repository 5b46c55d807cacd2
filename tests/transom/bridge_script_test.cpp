// The page side of the bridge in a real JavaScript engine (JavaScriptCore, the engine WebKitGTK
// pages run on), with the engine's parts stood in for by a few lines of script: the message
// channel, and for WebKit the window's events, which the page's world and the shell's script
// world (two contexts on one virtual machine here, as in the engine) both see.

#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bridge/message.hpp"
#include "bridge/script.hpp"
#include "tests/transom/bridge_support.hpp"

namespace {

using transom::detail::bridge_reply;
using transom::detail::bridge_transport;

// Every world: a top-level window whose events reach its own listeners and, through
// forward(type, detail), the other world's (a text as it is, anything else as a copy).
constexpr std::string_view world_setup = R"js(
  globalThis.window = globalThis;
  globalThis.top = globalThis;
  const listeners = {};
  globalThis.fire = function (type, detail) {
    const event = new CustomEvent(type, { detail: detail });
    for (const f of listeners[type] || []) f(event);
  };
  globalThis.EventTarget = function EventTarget() {};
  EventTarget.prototype.addEventListener = function (type, f) { (listeners[type] = listeners[type] || []).push(f); };
  EventTarget.prototype.dispatchEvent = function (event) {
    fire(event.type, event.detail);
    if (globalThis.forward) forward(event.type, event.detail);
    return true;
  };
  globalThis.addEventListener = EventTarget.prototype.addEventListener;
  globalThis.dispatchEvent = EventTarget.prototype.dispatchEvent;
  globalThis.CustomEvent = function CustomEvent(type, init) {
    this.type = type;
    this.given = init && init.detail !== undefined ? init.detail : null;
  };
  Object.defineProperty(CustomEvent.prototype, "detail", { get: function () { return this.given; } });
)js";

// Where the shell's message channel is: the handler answers each post with a promise the test
// settles ("webkit", in the shell's world), or only records what was posted ("webview2", in the
// page's world).
constexpr std::string_view webkit_channel = R"js(
  globalThis.posted = [];
  globalThis.answers = [];
  window.webkit = { messageHandlers: { transom: { postMessage: function (text) {
    posted.push(text);
    return new Promise(function (resolve) { answers.push(resolve); });
  } } } };
)js";

constexpr std::string_view webview2_channel = R"js(
  globalThis.posted = [];
  window.chrome = { webview: { postMessage: function (text) { posted.push(text); } } };
  globalThis.crypto = { getRandomValues: function (a) {
    for (let i = 0; i < a.length; i++) a[i] = Math.floor(Math.random() * 256);
    return a;
  } };
)js";

// What the page's own scripts learn about their calls.
constexpr std::string_view page_setup = R"js(
  globalThis.alerts = 0;
  globalThis.alert = function () { alerts++; };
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

class world {
 public:
  explicit world(JSCContext* context) : m_context(context) {}
  world(const world&) = delete;
  world& operator=(const world&) = delete;
  ~world() { g_object_unref(m_context); }

  JSCContext* context() const { return m_context; }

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

  // Hands `text` to the world as a JavaScript string value, never as script.
  void set_text(const char* name, std::string_view text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* v = jsc_value_new_string_from_bytes(m_context, bytes);
    jsc_context_set_value(m_context, name, v);
    g_object_unref(v);
    g_bytes_unref(bytes);
  }

 private:
  JSCContext* m_context;
};

// An event of one world handed to the other's listeners.
void forward_event(JSCValue* type, JSCValue* detail, gpointer target) {
  JSCContext* other = static_cast<world*>(target)->context();
  char* type_text = jsc_value_to_string(type);
  JSCValue* other_type = jsc_value_new_string(other, type_text);
  g_free(type_text);
  JSCValue* other_detail = nullptr;
  if (jsc_value_is_string(detail)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(detail);
    other_detail = jsc_value_new_string_from_bytes(other, bytes);
    g_bytes_unref(bytes);
  } else {
    char* json = jsc_value_to_json(detail, 0);
    other_detail = json ? jsc_value_new_from_json(other, json) : jsc_value_new_null(other);
    g_free(json);
  }
  JSCValue* fire = jsc_context_get_value(other, "fire");
  JSCValue* done = jsc_value_function_call(fire, JSC_TYPE_VALUE, other_type, JSC_TYPE_VALUE, other_detail, G_TYPE_NONE);
  g_object_unref(done);
  g_object_unref(fire);
  g_object_unref(other_detail);
  g_object_unref(other_type);
}

// One top-level page with the bridge: the page's world, and for WebKit the shell's world with
// the relay. `channel` is the world that holds the message channel's stand-in.
class page {
 public:
  explicit page(bridge_transport transport, std::string_view before_bridge = {})
      : m_page(jsc_context_new()) {
    auto key = transom::invoke_key::generate();
    EXPECT_TRUE(key);
    m_key_text = bridge_test::key_text(*key);
    const auto scripts = transom::detail::make_bridge_scripts(*key, transport);
    m_page.run(world_setup);
    m_page.run(page_setup);
    if (transport == bridge_transport::webkit_message_handler) {
      EXPECT_EQ(scripts.page.find(m_key_text), std::string::npos) << "the page's world never holds the key";
      m_relay = std::make_unique<world>(jsc_context_new_with_virtual_machine(jsc_context_get_virtual_machine(m_page.context())));
      m_relay->run(world_setup);
      m_relay->run(webkit_channel);
      connect(m_page, *m_relay);
      connect(*m_relay, m_page);
      if (!before_bridge.empty()) m_relay->run(before_bridge);
      m_relay->run(scripts.relay);
    } else {
      EXPECT_TRUE(scripts.relay.empty());
      m_page.run(webview2_channel);
    }
    if (!before_bridge.empty()) m_page.run(before_bridge);
    m_page.run(scripts.page);
    m_key = std::make_unique<transom::invoke_key>(std::move(*key));
  }

  world& in_page() { return m_page; }
  world& channel() { return m_relay ? *m_relay : m_page; }

  // Shortcuts for the page's world.
  std::string run(std::string_view code) { return m_page.run(code); }
  nlohmann::json json(std::string_view code) { return m_page.json(code); }

  // Answers the latest posted call with `reply`, as the shell does for the transport.
  void answer_last(const bridge_reply& reply) {
    if (m_relay) {
      m_relay->set_text("answer", transom::detail::encode_reply(reply));
      m_relay->run("answers[answers.length - 1](answer)");
      return;
    }
    const auto envelope = nlohmann::json::parse(m_page.json("posted[posted.length - 1]").get<std::string>());
    m_page.run(transom::detail::reply_script(envelope["id"].get<std::string>(), reply));
  }

  // The call in the latest posted text (without its envelope).
  nlohmann::json last_call() {
    const auto text = channel().json("posted[posted.length - 1]").get<std::string>();
    const auto posted = nlohmann::json::parse(text);
    return m_relay ? posted : posted["message"];
  }

  const std::string& key_text() const { return m_key_text; }
  const transom::invoke_key& key() const { return *m_key; }

 private:
  static void connect(world& from, world& to) {
    JSCValue* f = jsc_value_new_function(from.context(), "forward", G_CALLBACK(forward_event), &to, nullptr,
                                         G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    jsc_context_set_value(from.context(), "forward", f);
    g_object_unref(f);
  }

  world m_page;
  std::unique_ptr<world> m_relay;
  std::string m_key_text;
  std::unique_ptr<transom::invoke_key> m_key;
};

constexpr bridge_transport transports[] = {bridge_transport::webkit_message_handler,
                                           bridge_transport::webview2_web_message};

TEST(BridgeScript, PostsTheFourMembersWithTheKey) {
  for (bridge_transport transport : transports) {
    page p(transport);
    p.run(R"js(call("plugin:window|title", {n: 1}, {headers: {"Transom-Channel-Id": "5"}}))js");
    ASSERT_EQ(p.channel().json("posted.length"), 1);
    ASSERT_TRUE(p.channel().json("posted[0]").is_string()) << "the bridge posts text";
    const auto message = p.last_call();
    EXPECT_EQ(message, nlohmann::json({{"cmd", "plugin:window|title"},
                                       {"payload", {{"n", 1}}},
                                       {"headers", {{"Transom-Channel-Id", "5"}}},
                                       {"key", p.key_text()}}));
    EXPECT_TRUE(p.key().matches(message["key"].get<std::string>()));

    // No payload is null, no options no headers.
    p.run(R"js(call("foo"))js");
    const auto second = p.last_call();
    EXPECT_EQ(second["payload"], nullptr);
    EXPECT_EQ(second["headers"], nlohmann::json::object());
  }
}

TEST(BridgeScript, AnswersAreDataNeverScript) {
  const std::string hostile[] = {
      R"(</script><script>alert(1)</script>)",
      R"("); alert(1); (")",
      R"('); alert(1); (')",
      "\\\"); alert(1); //",
      "line\u2028separator\u2029and ${alert(1)} `template`",
      "1 2 3 spaces, as in the relay's texts",
  };
  for (bridge_transport transport : transports) {
    page p(transport);
    for (const std::string& text : hostile) {
      for (bool ok : {true, false}) {
        const std::string index = p.run(R"js(call("x"))js");
        p.answer_last({ok, text});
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
  p.channel().run("answers[0](undefined)");
  EXPECT_EQ(p.json("results[0].state"), "pending");
  for (std::string_view junk : {"\"not json", "[true, 1]", "{\"ok\": 1, \"value\": 2}", "null"}) {
    p.run(R"js(call("x"))js");
    p.channel().set_text("answer", junk);
    p.channel().run("answers[answers.length - 1](answer)");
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
  // global JSON and Reflect, Object.keys, its events. Each hook records what it was shown.
  for (bridge_transport transport : transports) {
    page p(transport);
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
      addEventListener("transom-call", function (e) { record(e.detail); });
      addEventListener("transom-answer", function (e) { record(e.detail); });
      globalThis.invokeSource = String(window.__transom__.invoke);
    )js");
    p.run(R"js(call("plugin:window|title", {a: 1}, {headers: {h: "v"}}))js");
    EXPECT_EQ(p.channel().json("posted.length"), 1);
    p.answer_last({false, "refused"});
    EXPECT_EQ(p.json("results[0].state"), "rejected");
    const std::string seen = p.run("seen.join('\\n')");
    EXPECT_EQ(seen.find(p.key_text()), std::string::npos) << seen;
    EXPECT_EQ(p.run("invokeSource").find(p.key_text()), std::string::npos);
    EXPECT_EQ(p.run("Object.getOwnPropertyNames(window.__transom__).sort().join()"),
              transport == bridge_transport::webkit_message_handler ? "\"invoke\"" : "\"invoke,reply\"");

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
}

TEST(BridgeScript, ThePagesPromiseHooksAreNeverReached) {
  // `then` asks a promise for its constructor and that constructor for Symbol.species; getters
  // the page puts there afterwards must not run inside the bridge, and the call still settles.
  for (bridge_transport transport : transports) {
    page p(transport);
    p.run(R"js(
      globalThis.hooked = 0;
      const RealPromise = Promise;
      Object.defineProperty(Promise.prototype, "constructor", { get: function () { hooked++; return RealPromise; }, configurable: true });
      Object.defineProperty(Promise, Symbol.species, { get: function () { hooked++; return RealPromise; }, configurable: true });
      globalThis.pending = window.__transom__.invoke("x");
    )js");
    ASSERT_EQ(p.channel().json("posted.length"), 1);
    p.answer_last({true, "answered"});
    EXPECT_EQ(p.json("hooked"), 0);
    // The page's own `then` is the page's business: it reads the hooks, and gets the answer.
    p.run(R"js(pending.then(function (v) { globalThis.settled = v; }))js");
    EXPECT_EQ(p.json("settled"), "answered");
  }
}

TEST(BridgeScript, NotInFrames) {
  // A frame's global: `top` is another window. Neither the page's script nor the relay starts.
  for (bridge_transport transport : transports) {
    page p(transport, "globalThis.top = {};");
    EXPECT_EQ(p.json("typeof window.__transom__"), "undefined");
    p.run(R"js(dispatchEvent(new CustomEvent("transom-call", {detail: '1 {"cmd":"x","payload":null,"headers":{}}'})))js");
    EXPECT_EQ(p.channel().json("posted.length"), 0);
  }
}

TEST(BridgeScript, BadArgumentsAreRejectedBeforeAnythingIsPosted) {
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
  for (bridge_transport transport : transports) {
    page p(transport);
    for (const row& r : rows) {
      const std::string index = p.run(r.call);
      EXPECT_EQ(p.json("results[" + index + "].state"), "rejected") << r.call;
      EXPECT_EQ(p.json("results[" + index + "].type"), r.error_type) << r.call;
    }
    EXPECT_EQ(p.channel().json("posted.length"), 0);
  }
}

TEST(BridgeScript, CallsTheShellCannotReadAreRejectedBeforePosting) {
  // The shell's decoder refuses lone surrogates (stringify writes them as \ud800-\udfff escapes)
  // and nesting deeper than its limit before it can read the key, so the script refuses them
  // itself, and never what the shell reads. The message object is one level, the envelope one
  // more.
  struct row {
    std::string_view cmd, payload, options;
    std::string_view error_type;  // empty: posted
  };
  const row rows[] = {
      {R"("x")", R"("\ud83d")", "undefined", "TypeError"},
      {R"("x")", R"({a: ["fine", "tail\udc00"]})", "undefined", "TypeError"},
      {R"("x")", "null", R"({headers: {h: "\ud800"}})", "TypeError"},
      {R"("\udbff")", "null", "undefined", "TypeError"},
      {R"("x")", R"("\ud83d\ude00 a pair, \\ud83d a backslash and text, \\\ud83d")", "undefined", "TypeError"},
      {R"("x")", R"("\ud83d\ude00 a pair, \\ud83d a backslash and text")", "undefined", ""},
      {R"("x")", "nest(128 - depth)", "undefined", ""},
      {R"("x")", "nest(129 - depth)", "undefined", "RangeError"},
      {R"("x")", R"({a: "[".repeat(300), b: "{".repeat(300)})", "undefined", ""},
      {R"("x")", R"("\"".repeat(300) + "\\".repeat(300))", "undefined", ""},
  };
  for (bridge_transport transport : transports) {
    const bool enveloped = transport == bridge_transport::webview2_web_message;
    page p(transport);
    p.run(std::string("globalThis.depth = ") + (enveloped ? "2" : "1") + R"js(;
      globalThis.nest = function (n) { let v = 0; for (let i = 0; i < n; i++) v = [v]; return v; };
    )js");
    for (const row& r : rows) {
      const std::string what = std::string(r.cmd) + ", " + std::string(r.payload) + ", " + std::string(r.options);
      const int before = p.channel().json("posted.length").get<int>();
      const std::string index =
          p.run("call(" + std::string(r.cmd) + ", " + std::string(r.payload) + ", " + std::string(r.options) + ")");
      const auto slot = p.json("results[" + index + "]");
      if (r.error_type.empty()) {
        ASSERT_EQ(p.channel().json("posted.length").get<int>(), before + 1) << what;
        const auto text = p.channel().json("posted[posted.length - 1]").get<std::string>();
        auto read = transom::detail::parse_message_json(text);
        ASSERT_TRUE(read) << what << ": " << transom::debug_string(read.error());
        EXPECT_TRUE(transom::detail::decode_message(enveloped ? (*read)["message"] : *read)) << what;
        continue;
      }
      EXPECT_EQ(p.channel().json("posted.length").get<int>(), before) << what;
      EXPECT_EQ(slot["state"], "rejected") << what;
      EXPECT_EQ(slot["type"], r.error_type) << what;
    }
  }
}

TEST(BridgeScript, TheRelayAddsTheKeyAndAnswersWhatItCannotPost) {
  // What the page's own scripts can send the relay past the bridge: each is either posted with
  // the key in place of any the page gave, answered with the reason it cannot be, or, without a
  // call id to answer, left alone.
  page p(bridge_transport::webkit_message_handler);
  p.run(R"js(
    globalThis.heard = [];
    addEventListener("transom-answer", function (e) { heard.push(e.detail); });
    globalThis.send = function (detail) { dispatchEvent(new CustomEvent("transom-call", {detail: detail})); };
  )js");
  p.run(R"js(send('7 {"cmd":"foo","payload":null,"headers":{},"key":"wrongkeyWRONGKEY0123"}'))js");
  ASSERT_EQ(p.channel().json("posted.length"), 1);
  EXPECT_EQ(p.last_call()["key"], p.key_text());
  p.answer_last({false, "Command foo not found"});
  EXPECT_EQ(p.json("heard"), nlohmann::json::array({R"(7 {"ok":false,"value":"Command foo not found"})"}));

  struct row {
    std::string_view detail;  // a JavaScript expression
    std::string_view answer;  // empty: none
  };
  const row rows[] = {
      {R"js("8 not json")js", R"(8 {"ok":false,"value":"the call is not JSON"})"},
      {R"js("9 [1, 2]")js", R"(9 {"ok":false,"value":"the call is not an object"})"},
      {R"js("10 " + JSON.stringify({cmd: "x", payload: "\ud83d"}))js",
       R"(10 {"ok":false,"value":"the call holds a lone surrogate, which the bridge cannot carry"})"},
      {R"js("11 {\"p\":" + "[".repeat(200) + "]".repeat(200) + "}")js",
       R"(11 {"ok":false,"value":"the call is nested too deeply for the bridge"})"},
      {R"js("12 " + JSON.stringify({cmd: "x", payload: "a".repeat(2 * 1024 * 1024)}))js",
       R"(12 {"ok":false,"value":"the call is too large for the bridge"})"},
      {R"js({cmd: "an object, not text"})js", ""},
      {R"js(new Uint8Array(16))js", ""},
      {R"js("no-id {}")js", ""},
      {R"js(" {}")js", ""},
      {R"js("1234")js", ""},
      {R"js("12345678901234567 {}")js", ""},
  };
  for (const row& r : rows) {
    p.run("heard.length = 0");
    p.run("send(" + std::string(r.detail) + ")");
    const auto heard = p.json("heard");
    if (r.answer.empty()) EXPECT_EQ(heard, nlohmann::json::array()) << r.detail;
    else EXPECT_EQ(heard, nlohmann::json::array({std::string(r.answer)})) << r.detail;
  }
  EXPECT_EQ(p.channel().json("posted.length"), 1);
}

}  // namespace
