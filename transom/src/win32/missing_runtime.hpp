#pragma once

// What the user sees when no WebView2 run time can be found for them.

namespace transom::win32 {

// The page where the run time can be downloaded.
inline constexpr const wchar_t* runtime_download_address = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Shows the modal "Error" dialog (no owner window, error icon, one OK button) that says the run
// time is missing and links to its download page; returns when the user dismisses it. Main thread.
void show_missing_runtime_dialog() noexcept;

// Opens `address` with the system's default handler.
void open_link(const wchar_t* address) noexcept;

}  // namespace transom::win32
