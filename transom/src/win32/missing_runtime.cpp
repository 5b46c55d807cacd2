#include "win32/missing_runtime.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace transom::win32 {

namespace {

constexpr const wchar_t* title = L"Error";
constexpr const wchar_t* lead = L"Could not find the WebView2 Runtime.";
constexpr const wchar_t* closing =
    L"You may have it installed on another user account, but it is not available for this one.";

// Test seam, not product behaviour: with TRANSOM_TEST_LINK_LOG naming a file, a link is appended
// to that file instead of being opened, so tests can follow the link without a browser.
bool log_link_for_test(const wchar_t* address) noexcept {
  const wchar_t* log = _wgetenv(L"TRANSOM_TEST_LINK_LOG");
  if (!log || !*log) return false;
  FILE* file = _wfopen(log, L"ab");
  if (!file) return true;
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, address, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    std::string text(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, address, -1, text.data(), n, nullptr, nullptr);
    std::fprintf(file, "%s\n", text.c_str());
  }
  std::fclose(file);
  return true;
}

HRESULT CALLBACK dialog_events(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) open_link(reinterpret_cast<const wchar_t*>(lparam));
  return S_OK;
}

using task_dialog_indirect_fn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

}  // namespace

void open_link(const wchar_t* address) noexcept {
  if (!address || log_link_for_test(address)) return;
  ::ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

void show_missing_runtime_dialog() noexcept {
  try {
    const std::wstring address = runtime_download_address;
    // The task dialog gives a real link; it lives in version 6 of the common controls, which the
    // executable's manifest selects. Looked up at run time so that a system without it still
    // gets the plain message box below.
    HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
    auto task_dialog = controls ? reinterpret_cast<task_dialog_indirect_fn>(reinterpret_cast<void*>(
                                      ::GetProcAddress(controls, "TaskDialogIndirect")))
                                : nullptr;
    if (task_dialog) {
      const std::wstring text = std::wstring(lead) + L"\n\nDownload it from <a href=\"" + address + L"\">" + address +
                                L"</a>\n\n" + closing;
      TASKDIALOGCONFIG config{};
      config.cbSize = sizeof config;
      config.hwndParent = nullptr;
      config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
      config.dwCommonButtons = TDCBF_OK_BUTTON;
      config.pszWindowTitle = title;
      config.pszMainIcon = TD_ERROR_ICON;
      config.pszContent = text.c_str();
      config.pfCallback = &dialog_events;
      int pressed = 0;
      if (SUCCEEDED(task_dialog(&config, &pressed, nullptr, nullptr))) return;
    }
    // No task dialog: a message box, whose OK opens the download page.
    const std::wstring text = std::wstring(lead) + L"\n\nPress OK to open " + address + L" and download it.\n\n" + closing;
    if (::MessageBoxW(nullptr, text.c_str(), title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND) == IDOK)
      open_link(address.c_str());
  } catch (...) {
    // Out of memory while building the text: nothing more can be shown.
  }
}

}  // namespace transom::win32
