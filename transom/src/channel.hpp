#pragma once

// The channel service: data the shell has queued for the page, which the page fetches by id with
// the channel plug-in's "fetch" command.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "bridge/message.hpp"
#include "plugin.hpp"

namespace transom::detail {

inline constexpr std::string_view channel_id_header = "Transom-Channel-Id";

// Pending channel data by id; each entry is handed out once. Safe to use from several threads.
class channel_store {
 public:
  // Queues `data` under `id`, replacing what waited there.
  void put(std::uint32_t id, nlohmann::json data);
  // What waits under `id`, removed from the store; nothing when nothing waits.
  [[nodiscard]] std::optional<nlohmann::json> take(std::uint32_t id);

 private:
  std::mutex m_lock;
  std::map<std::uint32_t, nlohmann::json> m_waiting;
};

// The channel id a call carries: its "Transom-Channel-Id" header (name matched without regard
// to case) holding a decimal number that fits 32 bits; nothing otherwise.
[[nodiscard]] std::optional<std::uint32_t> channel_id(const header_map& headers) noexcept;

// The "channel" plug-in. Its one command, "fetch", answers with the data waiting under the call's
// channel id; it fails with "missing channel id header" when the call carries no id and with
// "data not found" when nothing waits under it.
[[nodiscard]] std::unique_ptr<plugin> make_channel_plugin(channel_store& store);

}  // namespace transom::detail
