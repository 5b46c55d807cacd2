#pragma once

// The bridge's decision for one call, the same for every back end: call origin, invoke key,
// access, kind of call, gate and dispatch. A back end hands over the message text and the page
// address its engine reports, and carries back what this returns.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/drop_log.hpp"
#include "bridge/message.hpp"
#include "bridge/origin.hpp"
#include "bridge/script.hpp"
#include "plugin.hpp"
#include "transom/acl.hpp"
#include "transom/invoke_key.hpp"

namespace transom::detail {

// The page a call comes from, as the engine reports it.
struct bridge_page {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view address;  // the top-level page's address, from the engine, never from the message
};

// What a command name names: a plug-in's command ("plugin:<name>|<command>") or an
// application command (any other name).
struct call_target {
  bool is_plugin;
  std::string_view plugin;   // plug-in calls: the text after "plugin:" up to the first "|"
  std::string_view command;  // plug-in calls: the text after that "|" up to the next one, or empty
};

[[nodiscard]] call_target parse_call(std::string_view cmd) noexcept;

// The one command that passes the gate without a grant: the page fetching channel data.
inline constexpr std::string_view channel_fetch_command = "plugin:channel|fetch";

// The application's own command handler: the answer, or nothing for a command it does not know.
using app_command_handler = std::function<std::optional<invoke_reply>(const invoke_request&)>;

class bridge {
 public:
  struct parts {
    invoke_key key;
    origin_policy origins;
    bridge_transport transport;
    // The authority and the lock the running shell keeps it behind; both outlive the bridge.
    const acl::authority& authority;
    std::mutex& authority_lock;
    const plugin_registry& plugins;
    app_command_handler app_commands;
    // Where the lines about dropped calls go; the standard error stream when unset.
    std::function<void(std::string_view line)> log = {};
    // The clock that spaces those lines; the steady clock when unset.
    std::function<drop_log::clock::time_point()> now = {};
  };

  explicit bridge(parts p);

  // The page-side scripts for this bridge's transport.
  [[nodiscard]] bridge_scripts scripts() const;

  // One message as the page posted it, in the transport's form. Returns what the back end hands
  // back to the page (webkit_message_handler: the answer text; webview2_web_message: the script
  // that delivers it), or nothing when the call gets no answer. Runs on the back end's thread;
  // whatever a handler throws becomes a rejected answer.
  [[nodiscard]] std::optional<std::string> receive(const bridge_page& page, std::string_view text);

  // One decoded call: the origin, key, access, gate and dispatch steps. Nothing: no answer.
  [[nodiscard]] std::optional<bridge_reply> call(const bridge_page& page, bridge_message message);

  // A call from `page` that gets no answer, for `reason`: the one path to the standard error
  // stream for every dropped call, the back ends' own (a message that is not text) included.
  void drop(const bridge_page& page, drop_reason reason);

  // Writes the count of dropped calls not yet reported; for the shell's end.
  void flush_drops() { m_drops.flush(); }

 private:
  [[nodiscard]] std::optional<bridge_reply> answer_message(const bridge_page& page, nlohmann::json message);
  [[nodiscard]] bridge_reply dispatch(const call_target& target, const bridge_message& message);

  parts m;
  drop_log m_drops;
};

}  // namespace transom::detail
