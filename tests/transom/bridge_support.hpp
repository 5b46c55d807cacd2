#pragma once

// The bridge under test, built in one place for the unit tests, the benchmark and the fuzz
// target: a running shell's bridge in miniature, with the authority behind its lock, the plug-in
// registry, the channel store, the application's command handler and the dropped-call lines.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bridge.hpp"
#include "bridge/script.hpp"
#include "channel.hpp"
#include "transom/invoke_key.hpp"
#include "transom/url.hpp"

namespace bridge_test {

inline constexpr std::string_view hosted_address = "https://planner.tavelo.cloud/app";

// The key's text as the one place that carries it, the bridge script, holds it.
inline std::string key_text(const transom::invoke_key& key) {
  const std::string script =
      transom::detail::make_bridge_scripts(key, transom::detail::bridge_transport::webview2_web_message).page;
  constexpr std::string_view marker = "const key = ";
  const auto start = script.find(marker) + marker.size();
  const auto end = script.find(';', start);
  return nlohmann::json::parse(script.substr(start, end - start)).get<std::string>();
}

struct bridge_options {
  // The grant table of the bridge's own authority; ignored when `authority` is given.
  transom::acl::resolved table = {};
  // Another authority to decide the calls (the program's own), which outlives the bridge.
  const transom::acl::authority* authority = nullptr;
  std::optional<transom::url> hosted = transom::url::parse(hosted_address).value();
  // Origins whose content the shell serves itself (none in the program).
  std::vector<transom::url> served = {};
  transom::detail::bridge_transport transport = transom::detail::bridge_transport::webkit_message_handler;
  transom::detail::app_command_handler app_commands = {};
  // Dropped-call lines go to `log` (kept, or discarded), or to standard error as in the shell.
  enum class lines { kept, discarded, standard_error } log = lines::kept;
};

// Plug-ins are added to `plugins` (they may be added after the bridge is made: it reads the
// registry on each call).
class bridge_under_test {
 public:
  explicit bridge_under_test(bridge_options o = {}) : own_authority({}, std::move(o.table)) {
    auto key = transom::invoke_key::generate();
    if (!key) {
      std::fprintf(stderr, "bridge under test: no invoke key: %s\n", transom::debug_string(key.error()).c_str());
      std::abort();
    }
    key_text = bridge_test::key_text(*key);
    std::function<void(std::string_view)> log_to;
    if (o.log == bridge_options::lines::kept) log_to = [this](std::string_view line) { log.emplace_back(line); };
    if (o.log == bridge_options::lines::discarded) log_to = [](std::string_view) {};
    the_bridge = std::make_unique<transom::detail::bridge>(transom::detail::bridge::parts{
        .key = std::move(*key),
        .origins = transom::detail::origin_policy(std::move(o.hosted), std::move(o.served)),
        .transport = o.transport,
        .authority = o.authority ? *o.authority : own_authority,
        .authority_lock = lock,
        .plugins = plugins,
        .app_commands = std::move(o.app_commands),
        .log = std::move(log_to),
    });
  }

  // One decoded call from `page`, with the right key unless another is given.
  std::optional<transom::detail::bridge_reply> call(std::string_view page, std::string cmd,
                                                    nlohmann::json payload = nullptr,
                                                    transom::detail::header_map headers = {},
                                                    std::optional<std::string> key = {}) {
    return the_bridge->call(transom::detail::bridge_page{"main", "main", page},
                            {std::move(cmd), std::move(payload), std::move(headers), key.value_or(key_text)});
  }

  // One posted text from `page`, as the back end hands it over.
  std::optional<std::string> receive(std::string_view page, std::string_view text) {
    return the_bridge->receive(transom::detail::bridge_page{"main", "main", page}, text);
  }

  transom::detail::bridge& bridge() { return *the_bridge; }

  transom::acl::authority own_authority;
  std::mutex lock;
  transom::detail::plugin_registry plugins;
  transom::detail::channel_store channels;
  std::string key_text;
  std::vector<std::string> log;

 private:
  std::unique_ptr<transom::detail::bridge> the_bridge;
};

}  // namespace bridge_test
