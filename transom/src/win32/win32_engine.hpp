#pragma once

#include <windows.h>

#include <memory>
#include <string>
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
    std::wstring page;
    std::wstring bridge_script;
    std::unique_ptr<webview2::web_view> view;
  };

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(window_record& record, UINT message, WPARAM wparam, LPARAM lparam);

  // Creates the environment on first use; windows that ask before it is ready wait for it.
  [[nodiscard]] result<void> request_environment(const detail::webview_spec& spec);
  void attach_web_view(window_record& record);

  webview2::runtime_probe m_runtime;
  webview2::com_ptr<webview2::environment> m_environment;
  bool m_environment_requested = false;
  std::vector<window_record*> m_waiting_for_environment;
  std::vector<std::unique_ptr<window_record>> m_windows;
  bool m_loop_running = false;
  bool m_quit_requested = false;
  int m_exit_code = 0;
};

}  // namespace transom::win32
