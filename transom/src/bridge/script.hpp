#pragma once

// The page side of the bridge: the scripts the shell injects at document start into top-level
// pages, and the forms in which answers travel back to them. Answers are data, never code: the
// page parses them with the JSON parser it captured before any of the page's own scripts ran.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transom/invoke_key.hpp"

namespace transom::detail {

// How a back end's engine carries calls and answers.
enum class bridge_transport {
  // WebKit: the message handler window.webkit.messageHandlers.transom exists only in a script
  // world of the shell's own, where the relay script adds the key to each call the page's script
  // hands it and posts the text; postMessage(text) returns a promise of the answer text. Neither
  // the page's scripts nor its frames can post to the handler.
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

// The scripts for top-level pages, built once per shell.
struct bridge_scripts {
  // For the page's own world: window.__transom__ with invoke(cmd, payload, options). It holds the
  // key in its closure for webview2_web_message, and no key for webkit_message_handler.
  std::string page;
  // webkit_message_handler: the relay, for the shell's own script world, which holds the key;
  // empty for webview2_web_message.
  std::string relay;
};

[[nodiscard]] bridge_scripts make_bridge_scripts(const invoke_key& key, bridge_transport transport);

// The answer as the page's bridge reads it: {"ok": bool, "value": any}, in ASCII.
[[nodiscard]] std::string encode_reply(const bridge_reply& reply);

// The statement that hands `reply` to call `id` through the page-side reply function
// (webview2_web_message); every text in it is a JSON-escaped string literal.
[[nodiscard]] std::string reply_script(std::string_view id, const bridge_reply& reply);

// `text` as a JavaScript string literal: JSON-escaped, ASCII only, "<" escaped too so that the
// literal stays inert even inside HTML.
[[nodiscard]] std::string js_string_literal(std::string_view text);

}  // namespace transom::detail
