#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine.hpp"
#include "win32/webview2/com.hpp"
#include "win32/webview2/runtime.hpp"
#include "win32/webview2/web_view.hpp"

namespace transom::win32 {

// The Win32 + WebView2 back end: top-level windows, the message loop, and one WebView2
// environment shared by every window.
class win32_engine final : public detail::engine {
 public:
  explicit win32_engine(webview2::runtime_probe runtime) : m_runtime(std::move(runtime)) {}
  ~win32_engine() override;

 protected:
  [[nodiscard]] result<void> create_window_impl(const detail::webview_spec& spec) override;
  [[nodiscard]] int run_impl(std::function<void()> on_start) override;
  void quit_impl(int code) override;
  [[nodiscard]] detail::bridge_transport transport_impl() const noexcept override {
    return detail::bridge_transport::webview2_web_message;
  }

 private:
  struct window_record {
    win32_engine* owner = nullptr;
    std::string label;
    HWND hwnd = nullptr;
    HICON icon = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    std::optional<double> min_width, min_height, max_width, max_height;  // logical inner sizes
    bool closable = true;
    bool always_on_bottom = false;
    std::wstring page;
    std::wstring bridge_script;
    webview2::web_view_settings view_settings;
    std::wstring environment_key;  // which of m_environments the web view comes from
    std::unique_ptr<webview2::web_view> view;
  };

  // One WebView2 environment, or the windows waiting for it while it is being made.
  struct environment_slot {
    webview2::com_ptr<webview2::environment> environment;
    std::vector<window_record*> waiting;
  };

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(window_record& record, UINT message, WPARAM wparam, LPARAM lparam);

  // Gives `record` the environment of its user-data folder and engine arguments, making it on
  // first use; a window that asks before it is ready waits for it.
  [[nodiscard]] result<void> request_environment(const detail::webview_spec& spec, window_record& record);
  void attach_web_view(window_record& record);
  [[nodiscard]] HWND window_by_label(std::string_view label) const;

  webview2::runtime_probe m_runtime;
  std::map<std::wstring, environment_slot> m_environments;  // by user-data folder and arguments
  std::vector<std::unique_ptr<window_record>> m_windows;
  bool m_loop_running = false;
  bool m_quit_requested = false;
  int m_exit_code = 0;
};

}  // namespace transom::win32
