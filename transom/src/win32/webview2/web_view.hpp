#pragma once

// One window's WebView2 web view: the controller in the window, its settings, the bridge script
// at document start, web messages with the page address taken from the engine, and navigation.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transom/error.hpp"
#include "transom/window_settings.hpp"
#include "win32/webview2/com.hpp"

namespace transom::win32::webview2 {

struct web_view_setup {
  std::wstring page;           // the address to load
  std::wstring bridge_script;  // runs at document start in top-level documents only
  // A web message from a top-level page: the page's address as the engine reports it, and the
  // message text.
  std::function<void(std::string source, std::string message)> on_message;
  // An asynchronous step failed after create() returned (main thread, inside the event loop).
  std::function<void(error)> on_failure;
};

// The engine settings of one web view. The developer tools and the status bar are always off.
struct web_view_settings {
  bool scripts = true;
  bool status_bar = false;
  bool zoom_control = false;
  bool dev_tools = false;
  std::wstring user_agent;          // empty: the engine's own
  std::optional<color> background;  // unset: the engine's own (white)
};

// The engine settings a window's settings ask for: scripts unless `javascriptDisabled`, zoom
// control with `zoomHotkeysEnabled`, `userAgent`, and `backgroundColor` (or a transparent
// background for a `transparent` window without one). The engine takes only opaque or fully
// transparent backgrounds, so any alpha but 0 becomes opaque.
[[nodiscard]] web_view_settings web_view_settings_for(const window_settings& settings);

class web_view {
 public:
  // Starts creating the web view in `parent` from `env`; the controller arrives asynchronously,
  // after which the view is configured and navigated. Main thread.
  [[nodiscard]] static result<std::unique_ptr<web_view>> create(environment* env, HWND parent,
                                                                web_view_settings settings, web_view_setup setup);
  web_view(const web_view&) = delete;
  web_view& operator=(const web_view&) = delete;
  ~web_view();

  // Runs `script` in the top-level document; its result is not awaited. Main thread.
  void execute_script(const std::wstring& script) noexcept;
  // Fits the web view to the parent window's client area.
  void fit_to_parent() noexcept;
  // Closes the web view and drops every reference to the engine's objects.
  void close() noexcept;

 private:
  web_view(HWND parent, web_view_settings settings, web_view_setup setup)
      : m_parent(parent), m_settings(settings), m_setup(std::move(setup)) {}

  [[nodiscard]] result<void> attach(controller* created);

  HWND m_parent;
  web_view_settings m_settings;
  web_view_setup m_setup;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // handlers hold it weakly
  com_ptr<controller> m_controller;
  com_ptr<core_webview2> m_view;
  event_registration_token m_message_token{};
  bool m_message_registered = false;
};

// "if (window.self === window.top) { <script> }": keeps a document-start script out of frames.
[[nodiscard]] std::wstring top_level_only(const std::wstring& script);

[[nodiscard]] error webview_error(const char* what, HRESULT hr);

}  // namespace transom::win32::webview2
