#pragma once

// The one interface every engine back end (GTK + WebKitGTK, Win32 + WebView2) implements.
// Public members check arguments and state and hold the shared logic; the protected *_impl
// members do the platform work. Everything here runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/drop_log.hpp"
#include "bridge/script.hpp"
#include "transom/error.hpp"
#include "transom/image.hpp"
#include "transom/url.hpp"
#include "transom/window_settings.hpp"

namespace transom::detail {

// What a back end needs to create one window and its web view.
struct webview_spec {
  const window_settings& settings;
  url page;                         // the resolved start page
  std::string_view identifier;      // the application identifier: names the web view's profile
  std::optional<image> icon;        // the window's icon
  std::string_view bridge_script;   // injected at document start into the web view's top-level pages
  std::string_view bridge_relay_script;  // the same, in the shell's own script world (WebKit only)
};

// The back end tells the shell about its windows through these.
struct engine_events {
  // A window's close was asked for (by the user or the window manager); return false to keep it.
  std::function<bool(std::string_view label)> close_requested;
  // A window is gone.
  std::function<void(std::string_view label)> destroyed;
  // A top-level page of `label` posted `message` to the bridge; `source` is the page's address
  // as the engine reports it (never taken from the message). Returns what the back end hands
  // back to the page, or nothing when the call gets no answer. Unset: messages are dropped.
  std::function<std::optional<std::string>(std::string_view label, std::string_view source,
                                           std::string_view message)>
      web_message;
  // A top-level page of `label` at `source` posted something the back end does not hand to the
  // bridge, for `reason`; the call gets no answer.
  std::function<void(std::string_view label, std::string_view source, drop_reason reason)> web_message_dropped;
};

class engine {
 public:
  virtual ~engine() = default;

  // Creates the back end's windowing runtime on the calling thread. Errors: no display, or the
  // runtime cannot start. Defined by the back end that is built.
  [[nodiscard]] static result<std::unique_ptr<engine>> create();

  void set_events(engine_events events) { m_events = std::move(events); }

  // Creates a window and its web view from `spec` and starts loading the page.
  [[nodiscard]] result<void> create_window(const webview_spec& spec);

  // Runs the event loop until quit(); `on_start` runs once as the loop starts. Returns the code
  // given to quit(). A failure raised inside a dispatch ends the loop and unwinds from here.
  [[nodiscard]] int run(std::function<void()> on_start);

  void quit(int code) { quit_impl(code); }

  [[nodiscard]] std::size_t window_count() const noexcept { return m_window_count; }

  // How this engine carries bridge calls and their answers.
  [[nodiscard]] bridge_transport transport() const noexcept { return transport_impl(); }

 protected:
  [[nodiscard]] virtual result<void> create_window_impl(const webview_spec& spec) = 0;
  [[nodiscard]] virtual int run_impl(std::function<void()> on_start) = 0;
  virtual void quit_impl(int code) = 0;
  [[nodiscard]] virtual bridge_transport transport_impl() const noexcept = 0;

  // For back ends: runs `f` as one dispatch of the event loop. A failure report raised inside
  // ends the loop once the dispatch is done; run() raises it again after the loop.
  void dispatch(const std::function<void()>& f) noexcept;

  // For back ends: the window manager or the user asked to close `label`.
  [[nodiscard]] bool on_close_requested(std::string_view label);
  // For back ends: `label` is gone.
  void on_destroyed(std::string_view label);
  // For back ends: a top-level page of `label` at `source` posted `message` to the bridge.
  [[nodiscard]] std::optional<std::string> on_web_message(std::string_view label, std::string_view source,
                                                          std::string_view message);
  // For back ends: a page of `label` at `source` posted something that is not handed on, for `reason`.
  void on_web_message_dropped(std::string_view label, std::string_view source, drop_reason reason);

 private:
  engine_events m_events;
  std::size_t m_window_count = 0;
  std::optional<std::string> m_pending_failure;
};

}  // namespace transom::detail
