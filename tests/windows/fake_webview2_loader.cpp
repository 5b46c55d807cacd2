// A stand-in for WebView2Loader.dll, for tests under Wine: it plays the web engine's side of the
// COM conversation with the same declarations the back end uses, and writes every call it
// receives, in order, to the file named by FAKE_WEBVIEW2_LOG. After the first navigation it
// delivers one web message from the page and then asks the window to close (with
// FAKE_WEBVIEW2_KEEP_OPEN set it leaves the window open, for the test to close). When the
// process ends it writes the reference counts of the objects it handed out.
//
// The settings and controller objects also answer QueryInterface for ICoreWebView2Settings2 and
// ICoreWebView2Controller2, as a current run time does; every QueryInterface asked of any
// object is written down, so a test sees which later interfaces the back end reached for.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>

#include "transom/src/win32/webview2/webview2.hpp"

namespace wv = transom::win32::webview2;

namespace {

// Log file handle, opened on the first log call and then kept open for the rest of the process.
// While FAKE_WEBVIEW2_LOG is unset or the file cannot be opened, each call tries again and drops
// its line.
HANDLE g_log = INVALID_HANDLE_VALUE;

// A null argument is logged as "<null>", so absent texts show up in the log. n counts the
// terminator, which is why the string is sized n-1 and filled only when n is above 1.
std::string utf8(const wchar_t* s) {
  if (!s) return "<null>";
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The file is opened with OPEN_ALWAYS and append access, so lines are added after anything already
// in it. Newlines inside a line are escaped, so each call writes exactly one line of the file.
void log(const std::string& line) {
  if (g_log == INVALID_HANDLE_VALUE) {
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("FAKE_WEBVIEW2_LOG", path, MAX_PATH)) return;
    g_log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_log == INVALID_HANDLE_VALUE) return;
  }
  std::string text;
  for (char c : line) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  text += '\n';
  DWORD written = 0;
  WriteFile(g_log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Out-strings are allocated with CoTaskMemAlloc because the receiving side frees them with
// CoTaskMemFree. If the allocation fails, the result is null. s must not be null.
LPWSTR co_string(const wchar_t* s) {
  const std::size_t n = wcslen(s) + 1;
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
  if (out) wmemcpy(out, s, n);
  return out;
}

// Later work, run from the thread's message queue as the real engine's callbacks are: a
// message-only window receives each job as a posted message.
LRESULT CALLBACK jobs_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // lparam carries a heap std::function that later allocated for this message. It is run and then
  // deleted, so each posted job runs once. Every other message goes to the default procedure.
  if (message == WM_APP) {
    auto* job = reinterpret_cast<std::function<void()>*>(lparam);
    (*job)();
    delete job;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The job window is created once, on the first call, by the calling thread. Its HWND_MESSAGE
// parent makes it message-only, so it is never shown. Jobs run only when that thread pumps its
// messages, and never inside the call that queued them.
void later(std::function<void()> fn) {
  static HWND jobs = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &jobs_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"fake_webview2_jobs";
    RegisterClassW(&wc);
    return CreateWindowW(L"fake_webview2_jobs", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  PostMessageW(jobs, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

// The objects handed out, each with its reference count, which starts at the fake's own one,
// and the one later interface it also answers to, if any.
template <class Iface>
struct object {
  Iface iface;  // first member: the interface pointer is the object's address
  // The fake's own reference is the 1 it starts with. A final count of 1 in the exit log therefore
  // means every AddRef the back end made was matched by a Release.
  LONG refs = 1;
  const char* name = "";
  // The extra IID that qi answers for this object, besides IUnknown. Null means the object has
  // none.
  const GUID* also = nullptr;
};

// Recovers the object from an interface pointer by a plain cast, which works only because iface is
// the object's first member.
template <class Iface>
object<Iface>* self(Iface* i) {
  return reinterpret_cast<object<Iface>*>(i);
}

// Gives readable names for the three IIDs the fake knows. Any other IID is logged as its first
// three fields in hex, with the rest left out.
std::string iid_name(REFIID iid) {
  if (IsEqualGUID(iid, wv::iid_unknown)) return "IUnknown";
  if (IsEqualGUID(iid, wv::iid_settings2)) return "ICoreWebView2Settings2";
  if (IsEqualGUID(iid, wv::iid_controller2)) return "ICoreWebView2Controller2";
  char text[40];
  std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-...}", iid.Data1, iid.Data2, iid.Data3);
  return text;
}

// Both counts only change, and nothing is ever freed, because every object handed out is a global.
template <class Iface>
ULONG STDMETHODCALLTYPE add_ref(Iface* i) {
  return static_cast<ULONG>(InterlockedIncrement(&self(i)->refs));
}
template <class Iface>
ULONG STDMETHODCALLTYPE release(Iface* i) {
  return static_cast<ULONG>(InterlockedDecrement(&self(i)->refs));
}
// Every query is logged before it is answered. The call succeeds only for IUnknown and the
// object's also IID. It hands back the same pointer, since the later interface's slots follow the
// base ones in one table, and it takes a reference as a successful QueryInterface must.
template <class Iface>
HRESULT STDMETHODCALLTYPE qi(Iface* i, REFIID iid, void** out) {
  log(std::string(self(i)->name) + ".QueryInterface " + iid_name(iid));
  if (IsEqualGUID(iid, wv::iid_unknown) || (self(i)->also && IsEqualGUID(iid, *self(i)->also))) {
    add_ref(i);
    *out = i;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// One global object per interface, each starting with its own reference. The names prefix the log
// lines, and only the controller and the settings answer a later interface.
object<wv::environment> g_environment{{}, 1, "environment"};
object<wv::controller> g_controller{{}, 1, "controller", &wv::iid_controller2};
object<wv::core_webview2> g_view{{}, 1, "webview"};
object<wv::settings> g_settings{{}, 1, "settings", &wv::iid_settings2};
object<wv::web_message_received_event_args> g_args{{}, 1, "args"};
// Set by add_WebMessageReceived, which takes a reference on it, and cleared by
// remove_WebMessageReceived. navigate's queued job invokes it.
wv::web_message_received_handler* g_message_handler = nullptr;
// The window given to CreateCoreWebView2Controller, which navigate's job later asks to close.
HWND g_parent = nullptr;
// The last URI passed to Navigate. Both get_Source calls return a fresh copy of it.
std::wstring g_source;
// The invoke key, read out of the bridge script as only the engine can: the page's one message
// carries it as the bridge would.
std::wstring g_key;
// A fixed call id placed in the page's message envelope, so the id is known in advance.
constexpr const wchar_t* g_call_id = L"0123456789abcdef0123456789abcdef";

// ICoreWebView2Settings
HRESULT STDMETHODCALLTYPE put_script(wv::settings*, BOOL v) { log("settings.put_IsScriptEnabled " + std::to_string(v)); return S_OK; }
// Each settings setter only logs its value, as 0 or 1, and succeeds, so the log records what the
// back end chose.
HRESULT STDMETHODCALLTYPE put_status(wv::settings*, BOOL v) { log("settings.put_IsStatusBarEnabled " + std::to_string(v)); return S_OK; }
HRESULT STDMETHODCALLTYPE put_devtools(wv::settings*, BOOL v) { log("settings.put_AreDevToolsEnabled " + std::to_string(v)); return S_OK; }
HRESULT STDMETHODCALLTYPE put_menus(wv::settings*, BOOL v) { log("settings.put_AreDefaultContextMenusEnabled " + std::to_string(v)); return S_OK; }
HRESULT STDMETHODCALLTYPE put_zoom(wv::settings*, BOOL v) { log("settings.put_IsZoomControlEnabled " + std::to_string(v)); return S_OK; }
// ICoreWebView2Settings2
HRESULT STDMETHODCALLTYPE put_user_agent(wv::settings2*, LPCWSTR v) { log("settings2.put_UserAgent " + utf8(v)); return S_OK; }

// ICoreWebView2WebMessageReceivedEventArgs
HRESULT STDMETHODCALLTYPE args_source(wv::web_message_received_event_args*, LPWSTR* out) {
  // The returned copy belongs to the caller, which frees it with CoTaskMemFree.
  log("args.get_Source");
  *out = co_string(g_source.c_str());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE args_string(wv::web_message_received_event_args*, LPWSTR* out) {
  // The envelope is built on each call from the key captured by add_script, so it reflects the
  // latest bridge script.
  log("args.TryGetWebMessageAsString");
  // What the bridge script posts for invoke("foo"): an envelope with a call id around the call.
  const std::wstring message = std::wstring(L"{\"id\":\"") + g_call_id +
                               L"\",\"message\":{\"cmd\":\"foo\",\"payload\":null,\"headers\":{},\"key\":\"" + g_key +
                               L"\"}}";
  *out = co_string(message.c_str());
  return S_OK;
}

// ICoreWebView2
HRESULT STDMETHODCALLTYPE get_settings(wv::core_webview2*, wv::settings** out) {
  // A reference is taken before the pointer is handed out, so the caller's Release keeps the count
  // balanced.
  log("webview.get_Settings");
  add_ref(&g_settings.iface);
  *out = &g_settings.iface;
  return S_OK;
}
// Unlike most calls, this one is not logged.
HRESULT STDMETHODCALLTYPE get_source(wv::core_webview2*, LPWSTR* out) {
  *out = co_string(g_source.c_str());
  return S_OK;
}
// Records the URI, then queues the follow-up so that it runs after Navigate has returned. The
// follow-up delivers one page message if a handler is registered, and then closes the window
// unless FAKE_WEBVIEW2_KEEP_OPEN is set.
HRESULT STDMETHODCALLTYPE navigate(wv::core_webview2*, LPCWSTR uri) {
  log("webview.Navigate " + utf8(uri));
  g_source = uri;
  later([] {
    if (g_message_handler) {
      log("engine: page posts a message");
      g_message_handler->vtbl->Invoke(g_message_handler, &g_view.iface, &g_args.iface);
    }
    // Only the variable's presence matters, not its value.
    if (GetEnvironmentVariableW(L"FAKE_WEBVIEW2_KEEP_OPEN", nullptr, 0)) return;
    log("engine: window asked to close");
    PostMessageW(g_parent, WM_CLOSE, 0, 0);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE add_script(wv::core_webview2*, LPCWSTR script, wv::add_script_completed_handler* h) {
  log("webview.AddScriptToExecuteOnDocumentCreated " + utf8(script));
  // A null script is treated as empty text, so the search below has something to look in.
  const std::wstring text = script ? script : L"";
  const std::wstring marker = L"const key = \"";
  if (const auto at = text.find(marker); at != std::wstring::npos) {
    const auto start = at + marker.size();
    // The key runs from just after the marker up to the next double quote.
    g_key = text.substr(start, text.find(L'"', start) - start);
    // The script's string literals write "<" as \u003c.
    for (std::size_t p; (p = g_key.find(L"\\u003c")) != std::wstring::npos;) g_key.replace(p, 6, L"<");
  }
  // The completion handler is optional. When one is given, it is kept alive by an AddRef until the
  // queued job has invoked it with S_OK and the id "script-1".
  if (h) {
    h->vtbl->AddRef(h);
    later([h] {
      h->vtbl->Invoke(h, S_OK, L"script-1");
      h->vtbl->Release(h);
    });
  }
  return S_OK;
}
// Only logs the script. The completion handler is never invoked.
HRESULT STDMETHODCALLTYPE execute_script(wv::core_webview2*, LPCWSTR script, wv::execute_script_completed_handler*) {
  log("webview.ExecuteScript " + utf8(script));
  return S_OK;
}
// Logs the JSON the back end sends to the page.
HRESULT STDMETHODCALLTYPE post_json(wv::core_webview2*, LPCWSTR json) {
  log("webview.PostWebMessageAsJson " + utf8(json));
  return S_OK;
}
// Holds a single handler and hands out the fixed token 7, which is the only token remove_message
// accepts.
HRESULT STDMETHODCALLTYPE add_message(wv::core_webview2*, wv::web_message_received_handler* h, wv::event_registration_token* t) {
  log("webview.add_WebMessageReceived");
  h->vtbl->AddRef(h);
  g_message_handler = h;
  t->value = 7;
  return S_OK;
}
// Releases the handler and empties the slot, so the exit log reports message-handler-held=0.
HRESULT STDMETHODCALLTYPE remove_message(wv::core_webview2*, wv::event_registration_token t) {
  log("webview.remove_WebMessageReceived " + std::to_string(t.value));
  if (g_message_handler && t.value == 7) {
    g_message_handler->vtbl->Release(g_message_handler);
    g_message_handler = nullptr;
  }
  return S_OK;
}

// ICoreWebView2Controller
HRESULT STDMETHODCALLTYPE put_visible(wv::controller*, BOOL v) { log("controller.put_IsVisible " + std::to_string(v)); return S_OK; }
HRESULT STDMETHODCALLTYPE put_bounds(wv::controller*, RECT r) {
  // Only the size is logged, as width x height: a RECT of {0, 0, 1180, 860} logs "1180x860".
  log("controller.put_Bounds " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  return S_OK;
}
// ICoreWebView2Controller2
HRESULT STDMETHODCALLTYPE put_background(wv::controller2*, wv::color c) {
  // The channels are logged in the order a, r, g, b.
  log("controller2.put_DefaultBackgroundColor a=" + std::to_string(c.a) + " r=" + std::to_string(c.r) +
      " g=" + std::to_string(c.g) + " b=" + std::to_string(c.b));
  return S_OK;
}
// Only logs the call. Reference counts are left as they are.
HRESULT STDMETHODCALLTYPE close_controller(wv::controller*) {
  log("controller.Close");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE get_view(wv::controller*, wv::core_webview2** out) {
  log("controller.get_CoreWebView2");
  // A reference is taken before the pointer is handed out, as in get_settings.
  add_ref(&g_view.iface);
  *out = &g_view.iface;
  return S_OK;
}

// ICoreWebView2Environment
HRESULT STDMETHODCALLTYPE create_controller(wv::environment*, HWND parent, wv::controller_completed_handler* h) {
  // The parent's title, truncated to 127 characters, goes into the log so that a test can tell
  // which window got the controller. The completion is delivered later with the global controller,
  // and the handler is held by an AddRef until then.
  wchar_t title[128] = {};
  GetWindowTextW(parent, title, 128);
  log("environment.CreateCoreWebView2Controller parent=" + utf8(title));
  g_parent = parent;
  h->vtbl->AddRef(h);
  later([h] {
    h->vtbl->Invoke(h, S_OK, &g_controller.iface);
    h->vtbl->Release(h);
  });
  return S_OK;
}

// The table is value-initialised, so every slot not set afterwards stays null. The three IUnknown
// slots are filled with the templates for Iface.
template <class Vtbl, class Iface>
Vtbl unknown_table() {
  Vtbl v{};
  v.QueryInterface = &qi<Iface>;
  v.AddRef = &add_ref<Iface>;
  v.Release = &release<Iface>;
  return v;
}

// The settings and controller tables carry their later interface's slots after the base's, as
// one table, the way a COM object that implements a derived interface lays it out.
struct settings_tables {
  wv::settings_vtbl base;
  // Holds the getter slot that comes before put_UserAgent. It is global and never set, so it stays
  // null, and it keeps put_user_agent at the offset the static_assert below checks.
  void* get_user_agent;
  decltype(wv::settings2_vtbl::put_UserAgent) put_user_agent;
};
static_assert(offsetof(settings_tables, put_user_agent) == offsetof(wv::settings2_vtbl, put_UserAgent));
struct controller_tables {
  wv::controller_vtbl base;
  // Holds the getter slot that comes before put_DefaultBackgroundColor in the same way, for the
  // second static_assert.
  void* get_background;
  decltype(wv::controller2_vtbl::put_DefaultBackgroundColor) put_background;
};
static_assert(offsetof(controller_tables, put_background) == offsetof(wv::controller2_vtbl, put_DefaultBackgroundColor));

// The tables live as globals because each object's vtbl points at them for as long as the process
// runs.
wv::environment_vtbl g_environment_vtbl;
controller_tables g_controller_tables;
wv::core_webview2_vtbl g_view_vtbl;
settings_tables g_settings_tables;
wv::web_message_received_event_args_vtbl g_args_vtbl;

// Runs on each CreateCoreWebView2EnvironmentWithOptions call. unknown_table resets every slot
// before the handlers are filled in. The controller and the settings point at their base member,
// which starts the combined table, so a caller that treats the pointer as the later interface
// finds the later slots where it expects them.
void build_tables() {
  g_environment_vtbl = unknown_table<wv::environment_vtbl, wv::environment>();
  g_environment_vtbl.CreateCoreWebView2Controller = &create_controller;
  g_environment.iface.vtbl = &g_environment_vtbl;

  wv::controller_vtbl& controller_vtbl = g_controller_tables.base;
  controller_vtbl = unknown_table<wv::controller_vtbl, wv::controller>();
  controller_vtbl.put_IsVisible = &put_visible;
  controller_vtbl.put_Bounds = &put_bounds;
  controller_vtbl.Close = &close_controller;
  controller_vtbl.get_CoreWebView2 = &get_view;
  g_controller_tables.put_background = &put_background;
  g_controller.iface.vtbl = &controller_vtbl;

  g_view_vtbl = unknown_table<wv::core_webview2_vtbl, wv::core_webview2>();
  g_view_vtbl.get_Settings = &get_settings;
  g_view_vtbl.get_Source = &get_source;
  g_view_vtbl.Navigate = &navigate;
  g_view_vtbl.AddScriptToExecuteOnDocumentCreated = &add_script;
  g_view_vtbl.ExecuteScript = &execute_script;
  g_view_vtbl.PostWebMessageAsJson = &post_json;
  g_view_vtbl.add_WebMessageReceived = &add_message;
  g_view_vtbl.remove_WebMessageReceived = &remove_message;
  g_view.iface.vtbl = &g_view_vtbl;

  wv::settings_vtbl& settings_vtbl = g_settings_tables.base;
  settings_vtbl = unknown_table<wv::settings_vtbl, wv::settings>();
  settings_vtbl.put_IsScriptEnabled = &put_script;
  settings_vtbl.put_IsStatusBarEnabled = &put_status;
  settings_vtbl.put_AreDevToolsEnabled = &put_devtools;
  settings_vtbl.put_AreDefaultContextMenusEnabled = &put_menus;
  settings_vtbl.put_IsZoomControlEnabled = &put_zoom;
  g_settings_tables.put_user_agent = &put_user_agent;
  g_settings.iface.vtbl = &settings_vtbl;

  g_args_vtbl = unknown_table<wv::web_message_received_event_args_vtbl, wv::web_message_received_event_args>();
  g_args_vtbl.get_Source = &args_source;
  g_args_vtbl.TryGetWebMessageAsString = &args_string;
  g_args.iface.vtbl = &g_args_vtbl;
}

}  // namespace

// Returns a fixed version text, allocated so that the caller can free it with CoTaskMemFree.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder,
                                                                                                     LPWSTR* version) {
  log("GetAvailableCoreWebView2BrowserVersionString folder=" + utf8(folder));
  *version = co_string(L"120.0.2210.91");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, wv::environment_options* options,
    wv::environment_completed_handler* handler) {
  // The tables must exist before any object is handed out, including the environment in the queued
  // completion.
  build_tables();
  log("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) + " user-data=" + utf8(user_data_folder));
  if (options) {
    LPWSTR value = nullptr;
    if (SUCCEEDED(options->vtbl->get_AdditionalBrowserArguments(options, &value))) {
      log("options.AdditionalBrowserArguments " + utf8(value));
      CoTaskMemFree(value);
    }
    // Reset before the second getter, so a failed call does not leave the first string's pointer,
    // already freed, in value.
    value = nullptr;
    if (SUCCEEDED(options->vtbl->get_TargetCompatibleBrowserVersion(options, &value))) {
      log("options.TargetCompatibleBrowserVersion " + utf8(value));
      CoTaskMemFree(value);
    }
  }
  // The handler is held by an AddRef until the queued job has invoked it with the environment.
  handler->vtbl->AddRef(handler);
  later([handler] {
    handler->vtbl->Invoke(handler, S_OK, &g_environment.iface);
    handler->vtbl->Release(handler);
  });
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The counts are written only if build_tables ran, which the environment's vtbl shows. A count
  // of 1 means balanced, and message-handler-held=1 means the handler was never removed.
  if (reason == DLL_PROCESS_DETACH && g_environment.iface.vtbl) {
    log("refs environment=" + std::to_string(g_environment.refs) + " controller=" + std::to_string(g_controller.refs) +
        " webview=" + std::to_string(g_view.refs) + " settings=" + std::to_string(g_settings.refs) +
        " args=" + std::to_string(g_args.refs) + " message-handler-held=" + std::to_string(g_message_handler != nullptr));
  }
  return TRUE;
}
