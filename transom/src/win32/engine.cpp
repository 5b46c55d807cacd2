// The Win32 + WebView2 back end: windowing runtime, message loop and windows.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "failure_internal.hpp"
#include "transom/engine_arguments.hpp"
#include "transom/failure.hpp"
#include "win32/missing_runtime.hpp"
#include "win32/text.hpp"
#include "win32/webview2/options.hpp"
#include "win32/win32_engine.hpp"

namespace transom::detail {

result<std::unique_ptr<engine>> engine::create() {
  // WebView2 objects live in a single-threaded apartment on the main thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return std::unexpected(win32::webview2::webview_error("CoInitializeEx", com));

  // Sizes follow each monitor's scale factor. Asked for at run time rather than in the manifest;
  // systems older than Windows 10 1703 get system-wide awareness instead.
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  using set_context_fn = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<set_context_fn>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (!set_context || !set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))))  // per monitor v2
    ::SetProcessDPIAware();

  // Asked once, while the shell starts.
  return std::unique_ptr<engine>(new win32::win32_engine(win32::webview2::probe_runtime()));
}

}  // namespace transom::detail

namespace transom::win32 {

namespace {

constexpr const wchar_t* default_class_name = L"transom_window";
constexpr UINT start_message = WM_APP + 1;

template <class Fn>
Fn user32_function(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

UINT dpi_of(HWND hwnd) {
  static const auto for_window = user32_function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (for_window && hwnd) {
    if (const UINT dpi = for_window(hwnd)) return dpi;
  }
  HDC dc = ::GetDC(hwnd);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ::ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int to_physical(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / 96.0)); }

// The outer size of a window whose client area is `inner` physical pixels.
SIZE outer_size(SIZE inner, DWORD style, DWORD ex_style, UINT dpi) {
  RECT r{0, 0, inner.cx, inner.cy};
  static const auto adjust_for_dpi = user32_function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjust_for_dpi || !adjust_for_dpi(&r, style, FALSE, ex_style, dpi)) ::AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A window icon from RGBA pixels: a 32-bit top-down colour bitmap (BGRA) and an empty mask.
HICON icon_from_rgba(const image& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(icon.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(icon.height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    out[i + 0] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i + 0];
    out[i + 3] = icon.rgba[i + 3];
  }
  HBITMAP mask = ::CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmColor = colour;
  parts.hbmMask = mask;
  HICON made = ::CreateIconIndirect(&parts);
  ::DeleteObject(colour);
  if (mask) ::DeleteObject(mask);
  return made;
}

// The web view's user-data folder: the window's data directory, or else a folder under the
// user's local application data named after the application identifier. Empty when
// WEBVIEW2_USER_DATA_FOLDER is set, so that the loader's own override applies unchanged.
result<std::wstring> user_data_folder(const window_settings& s, std::string_view identifier) {
  const wchar_t* override_folder = _wgetenv(L"WEBVIEW2_USER_DATA_FOLDER");
  if (override_folder && *override_folder) return std::wstring();
  if (s.data_directory) {
    // The engine wants a full path; a relative one is taken from the current directory.
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(*s.data_directory, failed);
    if (failed) return make_os_error(failed.value());
    return full.wstring();
  }
  PWSTR local = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  std::wstring base = local ? local : L"";
  ::CoTaskMemFree(local);
  if (FAILED(hr) || base.empty()) return std::unexpected(webview2::webview_error("SHGetKnownFolderPath(LocalAppData)", hr));
  return (std::filesystem::path(base) / widen(identifier)).wstring();
}

// Registers the window class `name` once per process.
result<void> register_window_class(const std::wstring& name, WNDPROC procedure) {
  static std::set<std::wstring> registered;
  if (registered.contains(name)) return {};
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  if (!::RegisterClassExW(&wc)) return make_os_error(static_cast<int>(::GetLastError()));
  registered.insert(name);
  return {};
}

// A dark or light title bar and frame (DWMWA_USE_IMMERSIVE_DARK_MODE): attribute 20 from
// Windows 10 20H1 on, 19 on the builds before it; systems without either keep their own look.
void apply_theme(HWND hwnd, theme t) {
  static const auto set_attribute = [] {
    HMODULE dwm = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dwm ? reinterpret_cast<HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD)>(
                     reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmSetWindowAttribute")))
               : nullptr;
  }();
  if (!set_attribute) return;
  const BOOL dark = t == theme::dark ? TRUE : FALSE;
  if (FAILED(set_attribute(hwnd, 20, &dark, sizeof dark))) set_attribute(hwnd, 19, &dark, sizeof dark);
}

// Keeps the window's content out of screen captures: excluded from them from Windows 10 2004 on
// (WDA_EXCLUDEFROMCAPTURE), shown black in them before (WDA_MONITOR).
void protect_content(HWND hwnd) {
  static const auto set_affinity = user32_function<BOOL(WINAPI*)(HWND, DWORD)>("SetWindowDisplayAffinity");
  if (!set_affinity) return;
  if (!set_affinity(hwnd, 0x11)) set_affinity(hwnd, 0x01);
}

// The outer rectangle `outer` at `at`, cut to the work area less the margin and moved inside it.
void keep_inside(const prevent_overflow& overflow, const RECT& work, UINT dpi, POINT& at, SIZE& outer) {
  LONG margin_w = 0, margin_h = 0;
  if (const auto* margin = std::get_if<logical_size>(&overflow)) {
    margin_w = to_physical(margin->width, dpi);
    margin_h = to_physical(margin->height, dpi);
  } else if (!std::get<bool>(overflow)) {
    return;
  }
  const LONG room_w = std::max<LONG>(1, work.right - work.left - margin_w);
  const LONG room_h = std::max<LONG>(1, work.bottom - work.top - margin_h);
  outer.cx = std::min(outer.cx, room_w);
  outer.cy = std::min(outer.cy, room_h);
  at.x = std::clamp(at.x, work.left, work.left + room_w - outer.cx);
  at.y = std::clamp(at.y, work.top, work.top + room_h - outer.cy);
}

}  // namespace

win32_engine::~win32_engine() {
  for (auto& record : m_windows) {
    if (record->view) record->view->close();
    if (record->hwnd) {
      ::SetWindowLongPtrW(record->hwnd, GWLP_USERDATA, 0);
      ::DestroyWindow(record->hwnd);
    }
    if (record->icon) ::DestroyIcon(record->icon);
  }
  m_environments.clear();
}

HWND win32_engine::window_by_label(std::string_view label) const {
  for (const auto& record : m_windows) {
    if (record->hwnd && record->label == label) return record->hwnd;
  }
  return nullptr;
}

result<void> win32_engine::create_window_impl(const detail::webview_spec& spec) {
  if (m_runtime.state == webview2::runtime_state::missing) {
    // Nothing can be shown without a run time: tell the user, then end quietly with the
    // start-up failure code (no report on the standard error stream).
    show_missing_runtime_dialog();
    ::CoUninitialize();
    ::ExitProcess(101);
  }
  if (m_runtime.state == webview2::runtime_state::loader_missing)
    return make_error(error_kind::webview,
                      "the WebView2 Runtime is installed, but WebView2Loader.dll is missing beside the executable");

  const window_settings& s = spec.settings;
  const std::wstring class_name = s.window_classname ? widen(*s.window_classname) : std::wstring(default_class_name);
  if (auto registered = register_window_class(class_name, &win32_engine::window_proc); !registered) return registered;

  auto record = std::make_unique<window_record>();
  record->owner = this;
  record->label = s.label;
  record->min_width = s.min_width;
  record->min_height = s.min_height;
  record->max_width = s.max_width;
  record->max_height = s.max_height;
  record->closable = s.closable;
  record->always_on_bottom = s.always_on_bottom && !s.always_on_top;  // kept above wins
  record->page = widen(spec.page.href());
  record->bridge_script = widen(spec.bridge_script);
  record->view_settings = webview2::web_view_settings_for(s);

  DWORD style = s.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  if (!s.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!s.maximizable) style &= ~WS_MAXIMIZEBOX;
  if (!s.minimizable) style &= ~WS_MINIMIZEBOX;
  if (s.fullscreen) style = WS_POPUP | WS_SYSMENU;
  DWORD ex_style = s.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (s.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (!s.focusable) ex_style |= WS_EX_NOACTIVATE;
  record->style = style;
  record->ex_style = ex_style;

  // A parent window of another label owns this one: it stays above it and goes with it.
  HWND owner = s.parent ? window_by_label(*s.parent) : nullptr;
  HWND hwnd = ::CreateWindowExW(ex_style, class_name.c_str(), widen(s.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ::GetModuleHandleW(nullptr), record.get());
  if (!hwnd) return make_os_error(static_cast<int>(::GetLastError()));
  record->hwnd = hwnd;
  window_record& r = *record;
  m_windows.push_back(std::move(record));

  if (!s.closable) ::EnableMenuItem(::GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (spec.icon) r.icon = icon_from_rgba(*spec.icon);
  if (r.icon) {
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(r.icon));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(r.icon));
  }
  if (s.theme) apply_theme(hwnd, *s.theme);
  if (s.content_protected) protect_content(hwnd);

  // Logical sizes and positions become physical with the scale factor of the window's monitor.
  const UINT dpi = dpi_of(hwnd);
  SIZE outer = outer_size(SIZE{to_physical(s.width, dpi), to_physical(s.height, dpi)}, style, ex_style, dpi);
  RECT placed{};
  ::GetWindowRect(hwnd, &placed);
  POINT at{placed.left, placed.top};
  if (s.x && s.y) at = POINT{to_physical(*s.x, dpi), to_physical(*s.y, dpi)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor);
  if (s.center && !(s.x && s.y)) {  // an explicit position wins over centring
    const RECT& work = monitor.rcWork;
    at = POINT{work.left + (work.right - work.left - outer.cx) / 2, work.top + (work.bottom - work.top - outer.cy) / 2};
  }
  if (s.prevent_overflow) keep_inside(*s.prevent_overflow, monitor.rcWork, dpi, at, outer);
  if (s.fullscreen) {
    const RECT& all = monitor.rcMonitor;
    ::SetWindowPos(hwnd, nullptr, all.left, all.top, all.right - all.left, all.bottom - all.top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    ::SetWindowPos(hwnd, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  if (s.visible) {
    const bool activate = s.focus && s.focusable;
    const int show = s.maximized ? SW_SHOWMAXIMIZED : (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    ::ShowWindow(hwnd, show);
    if (r.always_on_bottom)
      ::SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else if (activate)
      ::SetForegroundWindow(hwnd);
  }

  return request_environment(spec, r);
}

result<void> win32_engine::request_environment(const detail::webview_spec& spec, window_record& record) {
  // Windows whose web views keep their data in the same folder with the same engine arguments
  // share one environment; the engine refuses two different ones on one folder.
  auto folder = user_data_folder(spec.settings, spec.identifier);
  if (!folder) return std::unexpected(folder.error());
  const std::wstring arguments = widen(engine_arguments(spec.settings));
  const std::wstring key = *folder + L'\n' + arguments;
  record.environment_key = key;
  auto [slot, made] = m_environments.try_emplace(key);
  if (!made) {
    if (slot->second.environment) {
      attach_web_view(record);
    } else {
      slot->second.waiting.push_back(&record);
    }
    return {};
  }
  slot->second.waiting.push_back(&record);

  webview2::com_ptr<webview2::environment_options> options(webview2::make_environment_options(arguments));
  webview2::environment_completed_handler* done =
      webview2::environment_completed::make([this, key](HRESULT hr, webview2::environment* created) {
        dispatch([&] {
          if (FAILED(hr) || !created)
            fatal("Failed to setup app: " +
                  debug_string(webview2::webview_error("creating the WebView2 environment", FAILED(hr) ? hr : E_POINTER)));
          const auto found = m_environments.find(key);
          if (found == m_environments.end()) return;  // the shell is ending
          found->second.environment = webview2::com_ptr<webview2::environment>::borrow(created);
          auto waiting = std::move(found->second.waiting);
          for (window_record* r : waiting) attach_web_view(*r);
        });
        return S_OK;
      });
  const HRESULT hr = m_runtime.loader->create_environment(nullptr, folder->empty() ? nullptr : folder->c_str(),
                                                          options.get(), done);
  done->vtbl->Release(done);
  if (FAILED(hr)) {
    m_environments.erase(key);
    return std::unexpected(webview2::webview_error("CreateCoreWebView2EnvironmentWithOptions", hr));
  }
  return {};
}

void win32_engine::attach_web_view(window_record& record) {
  if (!record.hwnd || record.view) return;
  const auto slot = m_environments.find(record.environment_key);
  if (slot == m_environments.end() || !slot->second.environment) return;
  webview2::web_view_setup setup;
  setup.page = record.page;
  setup.bridge_script = record.bridge_script;
  setup.on_message = [this, &record](std::string source, std::string message) {
    std::optional<std::string> answer;
    dispatch([&] { answer = on_web_message(record.label, source, message); });
    // The answer is a call of the page-side reply function whose every text is a string literal.
    if (answer && record.view) record.view->execute_script(widen(*answer));
  };
  setup.on_failure = [this](error e) { dispatch([&] { fatal("Failed to setup app: " + debug_string(e)); }); };
  auto view = webview2::web_view::create(slot->second.environment.get(), record.hwnd, record.view_settings, std::move(setup));
  if (!view) {
    const error e = view.error();
    dispatch([&] { fatal("Failed to setup app: " + debug_string(e)); });
    return;
  }
  record.view = std::move(*view);
}

LRESULT CALLBACK win32_engine::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* created = static_cast<window_record*>(create->lpCreateParams);
    created->hwnd = hwnd;  // messages arrive before CreateWindowExW returns
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* record = reinterpret_cast<window_record*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!record) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return record->owner->handle(*record, message, wparam, lparam);
}

LRESULT win32_engine::handle(window_record& record, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SYSCOMMAND:
      // A window that cannot be closed refuses the system's close command as well (Alt+F4,
      // the taskbar's menu).
      if ((wparam & 0xFFF0) == SC_CLOSE && !record.closable) return 0;
      return ::DefWindowProcW(record.hwnd, message, wparam, lparam);
    case WM_CLOSE: {
      if (!record.closable) return 0;
      bool allow = true;
      dispatch([&] { allow = on_close_requested(record.label); });
      if (allow) ::DestroyWindow(record.hwnd);
      return 0;
    }
    case WM_DESTROY: {
      if (record.view) record.view->close();
      record.view.reset();
      const std::string label = record.label;
      ::SetWindowLongPtrW(record.hwnd, GWLP_USERDATA, 0);
      record.hwnd = nullptr;
      dispatch([&] { on_destroyed(label); });
      return 0;
    }
    case WM_SIZE:
      if (record.view) record.view->fit_to_parent();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = dpi_of(record.hwnd);
      // Each limit applies on its own; a missing partner leaves that dimension free.
      const auto limit = [&](const std::optional<double>& w, const std::optional<double>& h, POINT& into) {
        if (!w && !h) return;
        const SIZE outer = outer_size(SIZE{w ? to_physical(*w, dpi) : 0, h ? to_physical(*h, dpi) : 0}, record.style,
                                      record.ex_style, dpi);
        if (w) into.x = outer.cx;
        if (h) into.y = outer.cy;
      };
      limit(record.min_width, record.min_height, limits->ptMinTrackSize);
      limit(record.max_width, record.max_height, limits->ptMaxTrackSize);
      return 0;
    }
    case WM_WINDOWPOSCHANGING:
      // Kept below: every change of place in the stacking order goes to the bottom instead.
      if (record.always_on_bottom) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        if (!(pos->flags & SWP_NOZORDER)) pos->hwndInsertAfter = HWND_BOTTOM;
      }
      return ::DefWindowProcW(record.hwnd, message, wparam, lparam);  // applies the size limits
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(record.hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      return ::DefWindowProcW(record.hwnd, message, wparam, lparam);
  }
}

int win32_engine::run_impl(std::function<void()> on_start) {
  if (m_quit_requested) return m_exit_code;
  // on_start runs from the queue, as the first thing the loop does.
  ::PostThreadMessageW(::GetCurrentThreadId(), start_message, 0, 0);
  m_loop_running = true;
  MSG msg{};
  int code = 0;
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) {
      code = 101;
      break;
    }
    if (msg.hwnd == nullptr && msg.message == start_message) {
      if (auto start = std::move(on_start)) start();
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  m_loop_running = false;
  return m_quit_requested ? m_exit_code : code;
}

void win32_engine::quit_impl(int code) {
  if (m_quit_requested) return;
  m_quit_requested = true;
  m_exit_code = code;
  // No window will need an environment again: give the engine its references back now, since
  // the process ends inside the loop's caller without unwinding this object.
  m_environments.clear();
  if (m_loop_running) ::PostQuitMessage(code);
}

}  // namespace transom::win32
