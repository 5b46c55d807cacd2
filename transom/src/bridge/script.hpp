#pragma once

// The page side of the bridge: the script the shell injects at document start into top-level
// pages, and the forms in which answers travel back to it. Answers are data, never code: the
// page parses them with the JSON parser it captured before any of the page's own scripts ran.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transom/invoke_key.hpp"

namespace transom::detail {

// How a back end's engine carries calls and answers.
enum class bridge_transport {
  // WebKit: window.webkit.messageHandlers.transom.postMessage(text) returns a promise of the
  // answer text.
  webkit_message_handler,
  // WebView2: window.chrome.webview.postMessage(text) carries an envelope with a call id; the
  // shell answers by running window.__transom__.reply(id, text) in the page.
  webview2_web_message,
};

// The answer to one call: a value, or the error value the page's promise is rejected with.
struct bridge_reply {
  bool ok;
  nlohmann::json value;
};

// window.__transom__ with invoke(cmd, payload, options) for `transport`, the key held in the
// script's closure. Built once per shell.
[[nodiscard]] std::string make_bridge_script(const invoke_key& key, bridge_transport transport);

// The answer as the page's bridge reads it: {"ok": bool, "value": any}, in ASCII.
[[nodiscard]] std::string encode_reply(const bridge_reply& reply);

// The statement that hands `reply` to call `id` through the page-side reply function
// (webview2_web_message); every text in it is a JSON-escaped string literal.
[[nodiscard]] std::string reply_script(std::string_view id, const bridge_reply& reply);

// `text` as a JavaScript string literal: JSON-escaped, ASCII only, "<" escaped too so that the
// literal stays inert even inside HTML.
[[nodiscard]] std::string js_string_literal(std::string_view text);

}  // namespace transom::detail
