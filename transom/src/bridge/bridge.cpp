#include "bridge/bridge.hpp"

#include <exception>

namespace transom::detail {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bridge_reply refuse(std::string text) { return bridge_reply{false, std::move(text)}; }

std::string command_text(std::string_view pattern_head, std::string_view name, std::string_view tail) {
  std::string text;
  text.reserve(pattern_head.size() + name.size() + tail.size());
  text += pattern_head;
  text += name;
  text += tail;
  return text;
}

std::string not_allowed(std::string_view cmd) { return command_text("Command ", cmd, " not allowed by ACL"); }
std::string not_found(std::string_view name) { return command_text("Command ", name, " not found"); }

bridge_reply from_handler(invoke_reply answer) {
  if (answer) return bridge_reply{true, std::move(*answer)};
  return refuse(std::move(answer.error()));
}

}  // namespace

call_target parse_call(std::string_view cmd) noexcept {
  if (!cmd.starts_with(plugin_prefix)) return {false, {}, {}};
  std::string_view rest = cmd.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return {true, rest.substr(0, bar), command.substr(0, command.find('|'))};
}

bridge::bridge(parts p) : m(std::move(p)), m_drops(m.log, m.now) {}

bridge_scripts bridge::scripts() const { return make_bridge_scripts(m.key, m.transport); }

void bridge::drop(const bridge_page& page, drop_reason reason) { m_drops.drop(page.webview_label, reason); }

std::optional<std::string> bridge::receive(const bridge_page& page, std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) {
    // Nothing in the text can be trusted to carry the key: no answer.
    drop(page, drop_reasons::not_json);
    return std::nullopt;
  }
  if (m.transport == bridge_transport::webkit_message_handler) {
    auto reply = answer_message(page, std::move(*value));
    if (!reply) return std::nullopt;
    return encode_reply(*reply);
  }
  auto envelope = decode_envelope(std::move(*value));
  if (!envelope) {
    drop(page, drop_reasons::bad_envelope);
    return std::nullopt;
  }
  auto reply = answer_message(page, std::move(envelope->message));
  if (!reply) return std::nullopt;
  return reply_script(envelope->id, *reply);
}

std::optional<bridge_reply> bridge::answer_message(const bridge_page& page, nlohmann::json message) {
  // A message that does not decode is answered only when it carries the process's key;
  // otherwise it is dropped like any call with a wrong key.
  const std::string* key = presented_key(message);
  const bool authentic = key && m.key.matches(*key);
  auto decoded = decode_message(std::move(message));
  if (!decoded) {
    if (!authentic) {
      drop(page, drop_reasons::wrong_key);
      return std::nullopt;
    }
    return refuse(std::move(decoded.error().message));
  }
  return call(page, std::move(*decoded));
}

std::optional<bridge_reply> bridge::call(const bridge_page& page, bridge_message message) {
  const acl::call_origin origin = m.origins.classify(page.address);

  if (!m.key.matches(message.key)) {
    drop(page, drop_reasons::wrong_key);
    return std::nullopt;
  }

  bool granted = false;
  bool app_manifest = false;
  {
    const std::lock_guard lock(m.authority_lock);
    granted = !m.authority.resolve_access(message.cmd, page.window_label, page.webview_label, origin).empty();
    app_manifest = m.authority.has_app_manifest();
  }

  const call_target target = parse_call(message.cmd);
  const bool gated = target.is_plugin || origin.kind == acl::call_origin::kind::remote || app_manifest;
  if (gated && !granted && message.cmd != channel_fetch_command) return refuse(not_allowed(message.cmd));

  // Where a call enters the handlers' code: whatever they throw becomes a rejected answer.
  try {
    return dispatch(target, message);
  } catch (const std::exception& e) {
    return refuse(e.what());
  } catch (...) {
    return refuse("the command failed");
  }
}

bridge_reply bridge::dispatch(const call_target& target, const bridge_message& message) {
  if (!target.is_plugin) {
    const invoke_request request{.command = message.cmd, .payload = message.payload, .headers = message.headers};
    std::optional<invoke_reply> answer = m.app_commands ? m.app_commands(request) : std::nullopt;
    if (!answer) return refuse(not_found(message.cmd));
    return from_handler(std::move(*answer));
  }
  const invoke_request request{.command = target.command, .payload = message.payload, .headers = message.headers};
  plugin* p = m.plugins.find(target.plugin);
  std::optional<invoke_reply> answer = p ? p->handle(request) : std::nullopt;
  if (!answer) return refuse(not_found(target.command));
  return from_handler(std::move(*answer));
}

}  // namespace transom::detail
