#include "transom/app.hpp"

#include <array>
#include <cstdlib>
#include <mutex>

#include "bridge/bridge.hpp"
#include "channel.hpp"
#include "engine.hpp"
#include "failure_internal.hpp"
#include "platform.hpp"
#include "plugin.hpp"
#include "transom/failure.hpp"

namespace transom {

namespace {

// The built-in command groups, in the order they are registered. There is no tray plug-in: the
// tray group's commands are described to the access authority but served by nothing.
constexpr std::array<std::string_view, 8> builtin_groups{"path",      "event", "window", "webview",
                                                         "app",       "resources", "image", "menu"};

const nlohmann::json& settings_for(const plugin_settings& settings, std::string_view name) {
  static const nlohmann::json none;  // null
  auto found = settings.find(name);
  return found == settings.end() ? none : found->second;
}

// The hosted application's address, whose pages the bridge treats as the application's own.
std::optional<url> hosted_address(const build_settings& build) {
  if (!build.frontend_dist) return std::nullopt;
  if (const url* address = std::get_if<url>(&*build.frontend_dist)) return *address;
  return std::nullopt;
}

}  // namespace

struct app::state {
  state(builder b, context c, std::unique_ptr<detail::engine> e)
      : builder_(std::move(b)), context_(std::move(c)), engine(std::move(e)) {}

  builder builder_;
  context context_;
  std::unique_ptr<detail::engine> engine;
  // Held by the bridge for each call's access lookup; nothing else touches the authority.
  std::mutex authority_lock;
  // The shell's managed state: channel data waiting for the page.
  detail::channel_store channels;
  detail::plugin_registry plugins;
  std::unique_ptr<detail::bridge> bridge;
  detail::bridge_scripts bridge_scripts;
  run_callback callback;
};

app::app(std::unique_ptr<state> s) : m_state(std::move(s)) {}
app::app(app&&) noexcept = default;
app& app::operator=(app&&) noexcept = default;
app::~app() = default;

result<app> app::build(builder b, context ctx) {
  if (auto applied = apply_webview_install_mode(ctx.config.bundle.windows.webview_install_mode); !applied)
    fatal("cannot point the web view at its run time: " + debug_string(applied.error()));

  if (!b.any_thread() && !detail::on_main_thread())
    return make_error(error_kind::runtime, "the runtime must be created on the main thread");
  if (!b.m_invoke_key) return std::unexpected(std::move(b.m_invoke_key.error()));
  auto engine = detail::engine::create();
  if (!engine) return std::unexpected(engine.error());

  invoke_key key = std::move(*b.m_invoke_key);
  auto s = std::make_unique<state>(std::move(b), std::move(ctx), std::move(*engine));
  for (std::string_view group : builtin_groups) {
    if (auto added = s->plugins.add(detail::make_builtin_group(group), settings_for(s->context_.config.plugins, group));
        !added)
      return std::unexpected(added.error());
  }
  if (auto added = s->plugins.add(detail::make_channel_plugin(s->channels), settings_for(s->context_.config.plugins, "channel"));
      !added)
    return std::unexpected(added.error());

  s->bridge = std::make_unique<detail::bridge>(detail::bridge::parts{
      .key = std::move(key),
      // The shell serves no content of its own (no custom protocol, no asset server): only the
      // hosted application's origin is local.
      .origins = detail::origin_policy(hosted_address(s->context_.config.build)),
      .transport = s->engine->transport(),
      .authority = s->context_.authority,
      .authority_lock = s->authority_lock,
      .plugins = s->plugins,
      // The builder's default command handler knows no command.
      .app_commands = {},
  });
  s->bridge_scripts = s->bridge->scripts();
  return app(std::move(s));
}

std::vector<std::string> app::plugin_names() const { return m_state->plugins.names(); }

const context& app::app_context() const noexcept { return m_state->context_; }

void app::run(run_callback callback) && {
  state& s = *m_state;
  s.callback = std::move(callback);

  s.engine->set_events(detail::engine_events{
      .close_requested = [](std::string_view) { return true; },
      .destroyed =
          [&s](std::string_view) {
            if (s.engine->window_count() != 0) return;
            bool prevented = false;
            if (s.callback) s.callback(run_event{run_event::kind::exit_requested, 0, &prevented});
            if (!prevented) s.engine->quit(0);
          },
      .web_message = [&s](std::string_view label, std::string_view source, std::string_view message) {
        // One web view per window: the web view carries its window's label.
        return s.bridge->receive(detail::bridge_page{label, label, source}, message);
      },
      .web_message_dropped =
          [&s](std::string_view label, std::string_view source, detail::drop_reason reason) {
            s.bridge->drop(detail::bridge_page{label, label, source}, reason);
          },
  });

  const int code = s.engine->run([&s] {
    for (const window_settings& w : s.context_.config.app.windows) {
      if (!w.create) continue;
      auto page = resolve_start_page(w.url, s.context_.config.build, w.use_https_scheme);
      if (!page) fatal("Failed to setup app: " + debug_string(page.error()));
      auto created = s.engine->create_window(detail::webview_spec{
          .settings = w,
          .page = std::move(*page),
          .identifier = s.context_.config.identifier,
          .icon = s.context_.default_window_icon,
          .bridge_script = s.bridge_scripts.page,
          .bridge_relay_script = s.bridge_scripts.relay,
      });
      if (!created) fatal("Failed to setup app: " + debug_string(created.error()));
    }
    if (s.callback) s.callback(run_event{run_event::kind::ready, 0, nullptr});
  });

  s.bridge->flush_drops();
  if (s.callback) s.callback(run_event{run_event::kind::exit, code, nullptr});
  std::exit(code);
}

}  // namespace transom
