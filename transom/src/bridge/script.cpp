#include "bridge/script.hpp"

#include <initializer_list>
#include <utility>

#include "bridge/invoke_key_text.hpp"
#include "bridge/message.hpp"

namespace transom::detail {

namespace {

// The page's script runs before any script of the page, so everything it captures here is the
// engine's own: later changes the page makes to JSON, Object, Reflect, String, EventTarget,
// CustomEvent, Promise or Map do not reach it. It calls no promise's `then` (which reads the
// promise's constructor and Symbol.species, both the page's to replace) and makes no promise but
// the one invoke returns. Where it holds the key (WebView2), the key stays in its closure: no
// function the page can reach carries it in its source text, and the messages that carry it have
// no prototype, so no toJSON or setter the page defines ever sees them.
constexpr std::string_view page_head = R"js((function () {
  "use strict";
  if (window !== window.top) return;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const apply = Reflect.apply;
  const create = Object.create;
  const keysOf = Object.keys;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const PromiseType = Promise;
  const MapType = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const TypeErrorType = TypeError;
  const RangeErrorType = RangeError;
)js";

// What the shell cannot read, for both worlds: the shell refuses a text over its limit, nesting
// deeper than its limit (counted as it counts), and a lone surrogate, which stringify (and
// nothing else in its output) writes as an escape from \ud800 to \udfff. Indexes stay below the
// text's length: past it, a read would reach the page's prototypes.
constexpr std::string_view unreadable_part = R"js(
  // UTF-8 takes at most three bytes per UTF-16 unit: a text within this many units is within
  // the shell's limit in bytes.
  const limit = @LIMIT@ / 3;
  const nestingLimit = @NESTING@;
  const tooLarge = "the call is too large for the bridge";
  const loneSurrogate = "the call holds a lone surrogate, which the bridge cannot carry";
  const tooDeep = "the call is nested too deeply for the bridge";

  function unreadable(text) {
    const n = text.length;
    if (n > limit) return tooLarge;
    if (n <= 2 * nestingLimit && apply(indexOf, text, ["\\ud"]) === -1) return undefined;
    let depth = 0;
    let inString = false;
    for (let i = 0; i < n; i++) {
      const c = text[i];
      if (inString) {
        if (c === "\\") {
          if (i + 2 < n && text[i + 1] === "u" && text[i + 2] === "d") return loneSurrogate;
          i++;
        } else if (c === "\"") {
          inString = false;
        }
      } else if (c === "\"") {
        inString = true;
      } else if (c === "[" || c === "{") {
        if (++depth > nestingLimit) return tooDeep;
      } else if (c === "]" || c === "}") {
        depth--;
      }
    }
    return undefined;
  }
)js";

constexpr std::string_view page_message = R"js(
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
    return m;
  }

  // The call as text the shell can read, or the error it is refused with before anything is sent.
  function checked(text) {
    const fault = unreadable(text);
    if (fault === tooLarge || fault === tooDeep) throw new RangeErrorType(fault);
    if (fault !== undefined) throw new TypeErrorType(fault);
    return text;
  }

  const pending = new MapType();
)js";

// WebKit, the page's side: the message handler exists only in the shell's own script world, where
// the relay holds the key. A call goes to the relay as the text "<id> <call>" in the detail of a
// "transom-call" event on the window, its answer comes back as "<id> <answer>" in a
// "transom-answer" event. Frames reach neither: the relay is only in top-level pages, and the
// events only on their window. Nothing secret passes here: what the page's own scripts may see
// or send on this channel concerns only the page's own calls. Both listeners capture, so that
// they run before any listener the page adds later.
constexpr std::string_view webkit_page = R"js(
  const CustomEventType = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get;
  const channel = window;
  let lastId = 0;

  function send(m, resolve, reject) {
    const text = checked(stringify(m));
    const id = "" + ++lastId;
    const init = create(null);
    init.detail = id + " " + text;
    const event = new CustomEventType("transom-call", init);
    apply(mapSet, pending, [id, { resolve: resolve, reject: reject }]);
    apply(dispatch, channel, [event]);
  }

  const firstOfAll = create(null);
  firstOfAll.capture = true;
  apply(listen, channel, ["transom-answer", function (event) {
    const detail = apply(detailOf, event, []);
    if (typeof detail !== "string") return;
    const space = apply(indexOf, detail, [" "]);
    if (space < 1) return;
    const id = apply(slice, detail, [0, space]);
    const call = apply(mapGet, pending, [id]);
    if (call === undefined) return;
    apply(mapDelete, pending, [id]);
    settle(call.resolve, call.reject, apply(slice, detail, [space + 1]));
  }, firstOfAll]);

  const bridge = create(null);
)js";

// WebKit, the shell's script world: no script of the page runs here, so nothing of the page's can
// change what this script uses. It adds the key to each call, refuses what the shell could not
// read, and posts the text to the message handler, whose promise brings the answer.
constexpr std::string_view webkit_relay = R"js((function () {
  "use strict";
  if (window !== window.top) return;
  const key = @KEY@;
  const apply = Reflect.apply;
  const indexOf = String.prototype.indexOf;
)js";

constexpr std::string_view webkit_relay_tail = R"js(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.transom;
  const idPattern = /^[0-9]{1,16}$/;

  function answer(id, text) {
    window.dispatchEvent(new CustomEvent("transom-answer", { detail: id + " " + text }));
  }

  function refuse(id, reason) {
    answer(id, JSON.stringify({ ok: false, value: reason }));
  }

  window.addEventListener("transom-call", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const space = detail.indexOf(" ");
    if (space < 1) return;
    const id = detail.slice(0, space);
    if (!idPattern.test(id)) return;
    if (detail.length - space - 1 > limit) return refuse(id, tooLarge);
    let m;
    try {
      m = JSON.parse(detail.slice(space + 1));
    } catch (e) {
      return refuse(id, "the call is not JSON");
    }
    if (m === null || typeof m !== "object" || Array.isArray(m)) return refuse(id, "the call is not an object");
    m.key = key;
    const text = JSON.stringify(m);
    const fault = unreadable(text);
    if (fault !== undefined) return refuse(id, fault);
    if (!handler) return refuse(id, "the shell's message handler is missing");
    handler.postMessage(text).then(function (reply) {
      if (typeof reply === "string") answer(id, reply);
    });
  }, true);
})();
)js";

constexpr std::string_view webview2_page = R"js(
  const key = @KEY@;
  const webview = window.chrome && window.chrome.webview;
  const post = webview && webview.postMessage;
  const cryptoObject = crypto;
  const randomValues = crypto.getRandomValues;
  const Bytes = Uint8Array;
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
    m.key = key;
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

constexpr std::string_view page_tail = R"js(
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

// The parts one after another, each "@NAME@" in them replaced by its value. Only the parts are
// searched, never a value put in, so no value can name another.
std::string assemble(std::initializer_list<std::string_view> parts,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  for (std::string_view part : parts) {
    for (std::size_t at = 0; at < part.size();) {
      const std::size_t mark = part.find('@', at);
      if (mark == std::string_view::npos) {
        out += part.substr(at);
        break;
      }
      out += part.substr(at, mark - at);
      bool replaced = false;
      for (const auto& [name, value] : values) {
        if (part.substr(mark).starts_with(name)) {
          out += value;
          at = mark + name.size();
          replaced = true;
          break;
        }
      }
      if (!replaced) {
        out += '@';
        at = mark + 1;
      }
    }
  }
  return out;
}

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

bridge_scripts make_bridge_scripts(const invoke_key& key, bridge_transport transport) {
  const std::string key_literal = js_string_literal(invoke_key_text::of(key));
  const std::string limit = std::to_string(max_message_bytes);
  const std::string nesting = std::to_string(max_nesting);
  const std::initializer_list<std::pair<std::string_view, std::string_view>> values{
      {"@KEY@", key_literal}, {"@LIMIT@", limit}, {"@NESTING@", nesting}};
  if (transport == bridge_transport::webview2_web_message)
    return {assemble({page_head, unreadable_part, page_message, webview2_page, page_tail}, values), {}};
  return {assemble({page_head, unreadable_part, page_message, webkit_page, page_tail}, values),
          assemble({webkit_relay, unreadable_part, webkit_relay_tail}, values)};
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
