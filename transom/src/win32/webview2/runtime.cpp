/*
 * Finds WebView2 for this process in two steps. probe_runtime first loads WebView2Loader.dll from
 * the executable's folder and asks its version export. When the loader loads, its answer alone
 * decides between available and missing. Only when there is no loader does it read the EdgeUpdate
 * registration, and it reports loader_missing if a version is registered there.
 */
#include "win32/webview2/runtime.hpp"

#include <array>
#include <filesystem>

#include "platform.hpp"
#include "win32/webview2/com.hpp"

namespace transom::win32::webview2 {

namespace {

// The WebView2 run time's EdgeUpdate client key.
constexpr const wchar_t* runtime_client_id = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::wstring> read_version(HKEY root, const std::wstring& key) {
  DWORD bytes = 0;
  // The first call passes no buffer and only learns the size in bytes, terminator included. Less
  // than one wchar_t means there is no text to read.
  if (::RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
      bytes < sizeof(wchar_t))
    return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // Cuts the string at the first null, so its size counts only the text and not the terminator or
  // padding.
  value.resize(wcsnlen(value.c_str(), value.size()));
  if (value.empty() || value == L"0.0.0.0") return std::nullopt;
  return value;
}

template <class Fn>
Fn export_of(HMODULE module, const char* name) {
  // GetProcAddress returns a generic function pointer. Going through void* gives the exact
  // signature, and a missing export comes back as null.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

std::optional<loader> load_loader_beside_executable() {
  const auto exe = detail::current_executable_path();
  if (!exe) return std::nullopt;
  const std::filesystem::path dll = exe->parent_path() / L"WebView2Loader.dll";
  // Only the copy beside the executable: no search of the system's library path.
  HMODULE module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return std::nullopt;
  // Only create_environment is required. available_version may stay null, which probe_runtime
  // treats as E_NOTIMPL.
  loader found{module, export_of<create_environment_with_options_fn>(module, create_environment_with_options_name),
               export_of<get_available_browser_version_string_fn>(module, get_available_browser_version_string_name)};
  if (!found.create_environment) {
    ::FreeLibrary(module);
    return std::nullopt;
  }
  return found;
}

}  // namespace

std::optional<std::wstring> registered_runtime_version() {
  const std::wstring clients = L"\\Microsoft\\EdgeUpdate\\Clients\\";
  // Checked in this order: the 32-bit view of the per-machine key, the plain per-machine key, then
  // the per-user key. The first usable version wins.
  const std::array<std::pair<HKEY, std::wstring>, 3> places{{
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node" + clients + runtime_client_id},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE" + clients + runtime_client_id},
      {HKEY_CURRENT_USER, L"Software" + clients + runtime_client_id},
  }};
  for (const auto& [root, key] : places) {
    if (auto version = read_version(root, key)) return version;
  }
  return std::nullopt;
}

runtime_probe probe_runtime() {
  runtime_probe probe;
  probe.loader = load_loader_beside_executable();
  if (probe.loader) {
    LPWSTR version = nullptr;
    const HRESULT hr = probe.loader->available_version ? probe.loader->available_version(nullptr, &version) : E_NOTIMPL;
    // take_co_string accepts null and frees any string the loader allocated, even when hr reports
    // failure.
    probe.version = take_co_string(version);
    // Success alone is not enough: an S_OK with an empty version string still gives missing.
    probe.state = SUCCEEDED(hr) && !probe.version.empty() ? runtime_state::available : runtime_state::missing;
    return probe;
  }
  if (auto version = registered_runtime_version()) {
    probe.version = *version;
    probe.state = runtime_state::loader_missing;
  }
  return probe;
}

}  // namespace transom::win32::webview2
