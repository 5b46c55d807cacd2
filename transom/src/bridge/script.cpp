#include "bridge/script.hpp"

#include "bridge/invoke_key_text.hpp"
#include "bridge/message.hpp"

namespace transom::detail {

namespace {

// The script runs before any script of the page, so everything it captures here is the
// engine's own: later changes the page makes to JSON, Object, Reflect, Promise or Map do not
// reach it. The key stays in this closure; no function the page can reach carries it in its
// source text, and the messages that carry it have no prototype, so no toJSON or setter the
// page defines ever sees them.
constexpr std::string_view script_head = R"js((function () {
  "use strict";
  if (window !== window.top) return;
  const key = )js";

constexpr std::string_view script_common = R"js(;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const apply = Reflect.apply;
  const create = Object.create;
  const keysOf = Object.keys;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const PromiseType = Promise;
  const then = Promise.prototype.then;
  const TypeErrorType = TypeError;
  const RangeErrorType = RangeError;
  // UTF-8 takes at most three bytes per UTF-16 unit: a text within this many units is within
  // the shell's limit in bytes.
  const limit = )js";

constexpr std::string_view script_message = R"js( / 3;

  // Only text the shell gave is an answer; anything else leaves the call pending.
  function settle(resolve, reject, text) {
    if (typeof text !== "string") return;
    let answer;
    try {
      answer = parse(text);
    } catch (e) {
      return;
    }
    if (answer === null || typeof answer !== "object") return;
    if (answer.ok === true) resolve(answer.value);
    else if (answer.ok === false) reject(answer.value);
  }

  function message(cmd, payload, options) {
    if (typeof cmd !== "string") throw new TypeErrorType("the command name must be a string");
    const headers = create(null);
    const given = options === undefined || options === null ? undefined : options.headers;
    if (given !== undefined && given !== null) {
      if (typeof given !== "object") throw new TypeErrorType("options.headers must be an object");
      const names = keysOf(given);
      for (let i = 0; i < names.length; i++) {
        const value = given[names[i]];
        if (typeof value !== "string") throw new TypeErrorType("header values must be strings");
        headers[names[i]] = value;
      }
    }
    const m = create(null);
    m.cmd = cmd;
    m.payload = payload === undefined ? null : payload;
    m.headers = headers;
    m.key = key;
    return m;
  }

  function checked(text) {
    if (text.length > limit) throw new RangeErrorType("the call is too large for the bridge");
    return text;
  }
)js";

constexpr std::string_view webkit_transport = R"js(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.transom;
  const post = handler && handler.postMessage;

  function send(m, resolve, reject) {
    if (typeof post !== "function") throw new TypeErrorType("the shell's message handler is missing");
    const answer = apply(post, handler, [checked(stringify(m))]);
    apply(then, answer, [function (text) { settle(resolve, reject, text); }, reject]);
  }

  const bridge = create(null);
)js";

constexpr std::string_view webview2_transport = R"js(
  const webview = window.chrome && window.chrome.webview;
  const post = webview && webview.postMessage;
  const cryptoObject = crypto;
  const randomValues = crypto.getRandomValues;
  const Bytes = Uint8Array;
  const pending = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const digits = "0123456789abcdef";

  // Call ids are 128 random bits: a script of the page cannot name another call to answer it.
  function newId() {
    const bytes = new Bytes(16);
    apply(randomValues, cryptoObject, [bytes]);
    let id = "";
    for (let i = 0; i < 16; i++) id += digits[bytes[i] >> 4] + digits[bytes[i] & 15];
    return id;
  }

  function send(m, resolve, reject) {
    if (typeof post !== "function") throw new TypeErrorType("the shell's message channel is missing");
    const envelope = create(null);
    envelope.id = newId();
    envelope.message = m;
    const text = checked(stringify(envelope));
    apply(mapSet, pending, [envelope.id, { resolve: resolve, reject: reject }]);
    try {
      apply(post, webview, [text]);
    } catch (e) {
      apply(mapDelete, pending, [envelope.id]);
      throw e;
    }
  }

  const bridge = create(null);
  define(bridge, "reply", {
    value: function reply(id, text) {
      const call = apply(mapGet, pending, [id]);
      if (call === undefined) return;
      apply(mapDelete, pending, [id]);
      settle(call.resolve, call.reject, text);
    },
    enumerable: true,
  });
)js";

constexpr std::string_view script_tail = R"js(
  define(bridge, "invoke", {
    value: function invoke(cmd, payload, options) {
      return new PromiseType(function (resolve, reject) {
        send(message(cmd, payload, options), resolve, reject);
      });
    },
    enumerable: true,
  });
  define(window, "__transom__", { value: freeze(bridge), writable: false, configurable: false, enumerable: false });
})();
)js";

}  // namespace

std::string js_string_literal(std::string_view text) {
  const std::string json = nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

std::string make_bridge_script(const invoke_key& key, bridge_transport transport) {
  const std::string key_literal = js_string_literal(invoke_key_text::of(key));
  const std::string limit = std::to_string(max_message_bytes);
  const std::string_view transport_part =
      transport == bridge_transport::webkit_message_handler ? webkit_transport : webview2_transport;
  std::string script;
  script.reserve(script_head.size() + key_literal.size() + script_common.size() + limit.size() +
                 script_message.size() + transport_part.size() + script_tail.size());
  script += script_head;
  script += key_literal;
  script += script_common;
  script += limit;
  script += script_message;
  script += transport_part;
  script += script_tail;
  return script;
}

std::string encode_reply(const bridge_reply& reply) {
  const nlohmann::json answer{{"ok", reply.ok}, {"value", reply.value}};
  return answer.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string reply_script(std::string_view id, const bridge_reply& reply) {
  std::string script = "window.__transom__.reply(";
  script += js_string_literal(id);
  script += ',';
  script += js_string_literal(encode_reply(reply));
  script += ");";
  return script;
}

}  // namespace transom::detail
