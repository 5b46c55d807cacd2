#pragma once

// transom's own declarations of the few WebView2 COM interfaces and loader entry points that the
// Win32 back end calls or implements, written from Microsoft's public WebView2 Win32 C++ reference
// (learn.microsoft.com/microsoft-edge/webview2/reference/win32/, published from the
// MicrosoftDocs/webview2-win32-reference repository).
//
// Each interface is a pointer to a table of function pointers, as COM lays it out. Slots that we
// neither call nor implement are kept as untyped placeholders so that the slots we use land at
// their positions; every used slot's position is pinned by a static_assert.
//
// Where the slot order comes from. The current reference pages list members alphabetically, which
// is not the vtable order. The vtable order is the interface definition's declaration order, and
// Microsoft's reference for the 0.9.430 prerelease (folder 0-9-430 of the reference repository)
// still listed every member in declaration order. The 1.0 interfaces kept those members in that
// order (members were renamed, not moved: ICoreWebView2Host became ICoreWebView2Controller,
// CreateCoreWebView2Host became CreateCoreWebView2Controller, *RemoteObject* became *HostObject*),
// and added a few; the 0.9.488 reference (folder 0-9-488) lists the 1.0 member sets, in
// alphabetical order. Per interface:
//  - ICoreWebView2Controller: the 0.9.430 ICoreWebView2Host page's order; the 0.9.488 member set
//    is exactly the same 23 members, so nothing was inserted.
//  - ICoreWebView2Environment: the 0.9.430 page's order; same five members in 0.9.488.
//  - ICoreWebView2Settings: the 0.9.430 page's order; 0.9.488 adds only IsBuiltInErrorPageEnabled,
//    which we take to follow the older members (interfaces grow at the end); we use no slot
//    of it. The 1.0 page lists the same nine properties (18 members, slots 3 to 20), and the
//    interface has not changed since (later members live in ICoreWebView2Settings2 and on).
//  - ICoreWebView2Settings2 and ICoreWebView2Controller2: each derives from the interface before
//    it and adds one property, a get/put pair in that order (UserAgent; DefaultBackgroundColor).
//    Their slots follow all of the base interface's: what decides them is the size of the base,
//    so each base table is declared whole and its size is pinned below. Members of a COM
//    interface that derives from another come after the base's in the table.
//  - ICoreWebView2: the 0.9.430 page's order, plus the FrameNavigationCompleted event pair that
//    0.9.488 adds. Its position is NOT given in declaration order by any public page we found: we
//    place it directly after the FrameNavigationStarting pair, where the event pairs of the
//    0.9.430 page sit next to their partners (NavigationStarting/NavigationCompleted are adjacent
//    to ContentLoading, SourceChanged, HistoryChanged in the order a navigation fires them). This
//    puts every slot from add_ScriptDialogOpening on two places later than the 0.9.430 page; the
//    slots we use after it (27, 29, 32, 34, 35) depend on that choice and can only be confirmed
//    against a real run time, which these machines do not have.
//  - ICoreWebView2EnvironmentOptions: new in 0.9.488, so no declaration-order page exists. Its
//    pages list AdditionalBrowserArguments, Language, TargetCompatibleBrowserVersion (each a
//    get/put pair, get first as in every other interface), and the 1.0 page adds
//    AllowSingleSignOnUsingOSPrimaryAccount, introduced later and therefore last. We implement
//    this interface ourselves; every slot returns a sensible value, so a caller that reads the
//    properties in another order than assumed still gets well-formed answers.
//  - The handler interfaces have one member, Invoke, at slot 3.
//
// Interface identifiers: the reference pages do not print them. The values below are the
// interfaces' registered identifiers as the run time answers to them (QueryInterface). They
// answer QueryInterface on the objects we implement, and ask the engine's settings and
// controller objects for ICoreWebView2Settings2 and ICoreWebView2Controller2. They cannot be
// confirmed here without a run time; a wrong one makes the engine answer E_NOINTERFACE, and the
// option it serves is then left unapplied (never a call through a table we do not have).

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace transom::win32::webview2 {

// EventRegistrationToken: the 64-bit value that add_* handlers hand back for remove_*.
struct event_registration_token {
  std::int64_t value;
};

struct environment;
struct controller;
struct controller2;
struct core_webview2;
struct settings;
struct settings2;
struct web_message_received_event_args;
struct environment_options;
struct environment_completed_handler;
struct controller_completed_handler;
struct web_message_received_handler;
struct add_script_completed_handler;
struct execute_script_completed_handler;

// The three IUnknown slots (0 to 2) that start every table. Written out in each table (not
// inherited) so that every table is a standard-layout struct whose offsets offsetof can check.
#define TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(Self)                                        \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID iid, void** object); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                    \
  ULONG(STDMETHODCALLTYPE* Release)(Self * self)

using unused_slot = void*;

// ICoreWebView2Environment (reference page: icorewebview2environment).
struct environment_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(environment);
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(environment* self, HWND parent_window,
                                                            controller_completed_handler* handler);  // 3
  unused_slot CreateWebResourceResponse;         // 4
  unused_slot get_BrowserVersionString;          // 5
  unused_slot add_NewBrowserVersionAvailable;    // 6
  unused_slot remove_NewBrowserVersionAvailable; // 7
};
struct environment {
  const environment_vtbl* vtbl;
};

// ICoreWebView2Controller (reference page: icorewebview2controller; order from the 0.9.430
// ICoreWebView2Host page).
struct controller_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(controller);
  unused_slot get_IsVisible;                                                    // 3
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(controller* self, BOOL is_visible);  // 4
  unused_slot get_Bounds;                                                       // 5
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(controller* self, RECT bounds);        // 6
  unused_slot get_ZoomFactor;                                                   // 7
  unused_slot put_ZoomFactor;                                                   // 8
  unused_slot add_ZoomFactorChanged;                                            // 9
  unused_slot remove_ZoomFactorChanged;                                         // 10
  unused_slot SetBoundsAndZoomFactor;                                           // 11
  unused_slot MoveFocus;                                                        // 12
  unused_slot add_MoveFocusRequested;                                           // 13
  unused_slot remove_MoveFocusRequested;                                        // 14
  unused_slot add_GotFocus;                                                     // 15
  unused_slot remove_GotFocus;                                                  // 16
  unused_slot add_LostFocus;                                                    // 17
  unused_slot remove_LostFocus;                                                 // 18
  unused_slot add_AcceleratorKeyPressed;                                        // 19
  unused_slot remove_AcceleratorKeyPressed;                                     // 20
  unused_slot get_ParentWindow;                                                 // 21
  unused_slot put_ParentWindow;                                                 // 22
  unused_slot NotifyParentWindowPositionChanged;                                // 23
  HRESULT(STDMETHODCALLTYPE* Close)(controller* self);                          // 24
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(controller* self, core_webview2** web_view);  // 25
};
struct controller {
  const controller_vtbl* vtbl;
};

// COREWEBVIEW2_COLOR (reference page: corewebview2_color, which lists the members
// alphabetically): four bytes, declared in the order A, R, G, B in the DefaultBackgroundColor
// API review (MicrosoftEdge/WebView2Feedback, specs/BackgroundColor.md); passed by value.
struct color {
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// ICoreWebView2Controller2 (reference page: icorewebview2controller2): ICoreWebView2Controller
// and then the DefaultBackgroundColor pair. The engine takes only alpha 0 (transparent) or 255
// (opaque); any other alpha is E_INVALIDARG.
struct controller2_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(controller2);
  unused_slot controller_members[23];                                                      // 3 to 25
  unused_slot get_DefaultBackgroundColor;                                                   // 26
  HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(controller2* self, color value);  // 27
};
struct controller2 {
  const controller2_vtbl* vtbl;
};

// ICoreWebView2 (reference page: icorewebview2; order from the 0.9.430 page, see the top of
// this file for the FrameNavigationCompleted pair at 19 and 20).
struct core_webview2_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(core_webview2);
  HRESULT(STDMETHODCALLTYPE* get_Settings)(core_webview2* self, settings** value);  // 3
  HRESULT(STDMETHODCALLTYPE* get_Source)(core_webview2* self, LPWSTR* uri);         // 4
  HRESULT(STDMETHODCALLTYPE* Navigate)(core_webview2* self, LPCWSTR uri);           // 5
  unused_slot NavigateToString;                  // 6
  unused_slot add_NavigationStarting;            // 7
  unused_slot remove_NavigationStarting;         // 8
  unused_slot add_ContentLoading;                // 9
  unused_slot remove_ContentLoading;             // 10
  unused_slot add_SourceChanged;                 // 11
  unused_slot remove_SourceChanged;              // 12
  unused_slot add_HistoryChanged;                // 13
  unused_slot remove_HistoryChanged;             // 14
  unused_slot add_NavigationCompleted;           // 15
  unused_slot remove_NavigationCompleted;        // 16
  unused_slot add_FrameNavigationStarting;       // 17
  unused_slot remove_FrameNavigationStarting;    // 18
  unused_slot add_FrameNavigationCompleted;      // 19
  unused_slot remove_FrameNavigationCompleted;   // 20
  unused_slot add_ScriptDialogOpening;           // 21
  unused_slot remove_ScriptDialogOpening;        // 22
  unused_slot add_PermissionRequested;           // 23
  unused_slot remove_PermissionRequested;        // 24
  unused_slot add_ProcessFailed;                 // 25
  unused_slot remove_ProcessFailed;              // 26
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(core_webview2* self, LPCWSTR javascript,
                                                                   add_script_completed_handler* handler);  // 27
  unused_slot RemoveScriptToExecuteOnDocumentCreated;  // 28
  HRESULT(STDMETHODCALLTYPE* ExecuteScript)(core_webview2* self, LPCWSTR javascript,
                                            execute_script_completed_handler* handler);  // 29
  unused_slot CapturePreview;                    // 30
  unused_slot Reload;                            // 31
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(core_webview2* self, LPCWSTR web_message_as_json);  // 32
  unused_slot PostWebMessageAsString;            // 33
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(core_webview2* self, web_message_received_handler* handler,
                                                     event_registration_token* token);  // 34
  HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(core_webview2* self, event_registration_token token);  // 35
};
struct core_webview2 {
  const core_webview2_vtbl* vtbl;
};

// ICoreWebView2Settings (reference page: icorewebview2settings; order from the 0.9.430 page).
struct settings_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(settings);
  unused_slot get_IsScriptEnabled;                                                   // 3
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(settings* self, BOOL value);       // 4
  unused_slot get_IsWebMessageEnabled;                                               // 5
  unused_slot put_IsWebMessageEnabled;                                               // 6
  unused_slot get_AreDefaultScriptDialogsEnabled;                                    // 7
  unused_slot put_AreDefaultScriptDialogsEnabled;                                    // 8
  unused_slot get_IsStatusBarEnabled;                                                // 9
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(settings* self, BOOL value);    // 10
  unused_slot get_AreDevToolsEnabled;                                                // 11
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(settings* self, BOOL value);    // 12
  unused_slot get_AreDefaultContextMenusEnabled;                                     // 13
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(settings* self, BOOL value);  // 14
  unused_slot get_AreHostObjectsAllowed;                                             // 15
  unused_slot put_AreHostObjectsAllowed;                                             // 16
  unused_slot get_IsZoomControlEnabled;                                              // 17
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(settings* self, BOOL value);  // 18
  unused_slot get_IsBuiltInErrorPageEnabled;                                         // 19
  unused_slot put_IsBuiltInErrorPageEnabled;                                         // 20
};
struct settings {
  const settings_vtbl* vtbl;
};

// ICoreWebView2Settings2 (reference page: icorewebview2settings2): ICoreWebView2Settings and then
// the UserAgent pair. Got from the settings object with QueryInterface; run times older than
// the interface answer E_NOINTERFACE.
struct settings2_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(settings2);
  unused_slot settings_members[18];                                                // 3 to 20
  unused_slot get_UserAgent;                                                        // 21
  HRESULT(STDMETHODCALLTYPE* put_UserAgent)(settings2* self, LPCWSTR user_agent);   // 22
};
struct settings2 {
  const settings2_vtbl* vtbl;
};

// ICoreWebView2WebMessageReceivedEventArgs (reference page:
// icorewebview2webmessagereceivedeventargs; order from the 0.9.430 page).
struct web_message_received_event_args_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(web_message_received_event_args);
  HRESULT(STDMETHODCALLTYPE* get_Source)(web_message_received_event_args* self, LPWSTR* source);  // 3
  unused_slot get_WebMessageAsJson;                                                              // 4
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(web_message_received_event_args* self,
                                                       LPWSTR* web_message_as_string);  // 5
};
struct web_message_received_event_args {
  const web_message_received_event_args_vtbl* vtbl;
};

// ICoreWebView2EnvironmentOptions (reference page: icorewebview2environmentoptions), which the
// application implements and the loader reads. Strings handed out are CoTaskMemAlloc'd.
struct environment_options_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(environment_options);
  HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(environment_options* self, LPWSTR* value);  // 3
  HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(environment_options* self, LPCWSTR value);  // 4
  HRESULT(STDMETHODCALLTYPE* get_Language)(environment_options* self, LPWSTR* value);                   // 5
  HRESULT(STDMETHODCALLTYPE* put_Language)(environment_options* self, LPCWSTR value);                   // 6
  HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)(environment_options* self, LPWSTR* value);  // 7
  HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)(environment_options* self, LPCWSTR value);  // 8
  HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)(environment_options* self, BOOL* allow);  // 9
  HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)(environment_options* self, BOOL allow);  // 10
};
struct environment_options {
  const environment_options_vtbl* vtbl;
};

// The completed-handler and event-handler interfaces (reference pages:
// icorewebview2createcorewebview2environmentcompletedhandler,
// icorewebview2createcorewebview2controllercompletedhandler,
// icorewebview2webmessagereceivedeventhandler,
// icorewebview2addscripttoexecuteondocumentcreatedcompletedhandler,
// icorewebview2executescriptcompletedhandler): one member, Invoke, at slot 3.
struct environment_completed_handler_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(environment_completed_handler);
  HRESULT(STDMETHODCALLTYPE* Invoke)(environment_completed_handler* self, HRESULT error_code,
                                     environment* created_environment);  // 3
};
struct environment_completed_handler {
  const environment_completed_handler_vtbl* vtbl;
};

struct controller_completed_handler_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(controller_completed_handler);
  HRESULT(STDMETHODCALLTYPE* Invoke)(controller_completed_handler* self, HRESULT error_code,
                                     controller* created_controller);  // 3
};
struct controller_completed_handler {
  const controller_completed_handler_vtbl* vtbl;
};

struct web_message_received_handler_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(web_message_received_handler);
  HRESULT(STDMETHODCALLTYPE* Invoke)(web_message_received_handler* self, core_webview2* sender,
                                     web_message_received_event_args* args);  // 3
};
struct web_message_received_handler {
  const web_message_received_handler_vtbl* vtbl;
};

struct add_script_completed_handler_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(add_script_completed_handler);
  HRESULT(STDMETHODCALLTYPE* Invoke)(add_script_completed_handler* self, HRESULT error_code, LPCWSTR id);  // 3
};
struct add_script_completed_handler {
  const add_script_completed_handler_vtbl* vtbl;
};

struct execute_script_completed_handler_vtbl {
  TRANSOM_WEBVIEW2_UNKNOWN_SLOTS(execute_script_completed_handler);
  HRESULT(STDMETHODCALLTYPE* Invoke)(execute_script_completed_handler* self, HRESULT error_code,
                                     LPCWSTR result_object_as_json);  // 3
};
struct execute_script_completed_handler {
  const execute_script_completed_handler_vtbl* vtbl;
};

// Slot positions, in pointer-sized units from the start of each table.
#define TRANSOM_WEBVIEW2_SLOT(vtbl, member, index) \
  static_assert(offsetof(vtbl, member) == (index) * sizeof(void*), #vtbl "::" #member " must be slot " #index)

TRANSOM_WEBVIEW2_SLOT(environment_vtbl, QueryInterface, 0);
TRANSOM_WEBVIEW2_SLOT(environment_vtbl, Release, 2);
TRANSOM_WEBVIEW2_SLOT(environment_vtbl, CreateCoreWebView2Controller, 3);
TRANSOM_WEBVIEW2_SLOT(controller_vtbl, put_IsVisible, 4);
TRANSOM_WEBVIEW2_SLOT(controller_vtbl, put_Bounds, 6);
TRANSOM_WEBVIEW2_SLOT(controller_vtbl, Close, 24);
TRANSOM_WEBVIEW2_SLOT(controller_vtbl, get_CoreWebView2, 25);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, get_Settings, 3);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, get_Source, 4);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, Navigate, 5);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, AddScriptToExecuteOnDocumentCreated, 27);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, ExecuteScript, 29);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, PostWebMessageAsJson, 32);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, add_WebMessageReceived, 34);
TRANSOM_WEBVIEW2_SLOT(core_webview2_vtbl, remove_WebMessageReceived, 35);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_IsScriptEnabled, 4);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_IsStatusBarEnabled, 10);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_AreDevToolsEnabled, 12);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_AreDefaultContextMenusEnabled, 14);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_IsZoomControlEnabled, 18);
TRANSOM_WEBVIEW2_SLOT(settings_vtbl, put_IsBuiltInErrorPageEnabled, 20);
TRANSOM_WEBVIEW2_SLOT(settings2_vtbl, Release, 2);
TRANSOM_WEBVIEW2_SLOT(settings2_vtbl, put_UserAgent, 22);
TRANSOM_WEBVIEW2_SLOT(controller2_vtbl, Release, 2);
TRANSOM_WEBVIEW2_SLOT(controller2_vtbl, put_DefaultBackgroundColor, 27);
TRANSOM_WEBVIEW2_SLOT(web_message_received_event_args_vtbl, get_Source, 3);
TRANSOM_WEBVIEW2_SLOT(web_message_received_event_args_vtbl, TryGetWebMessageAsString, 5);
TRANSOM_WEBVIEW2_SLOT(environment_options_vtbl, get_AdditionalBrowserArguments, 3);
TRANSOM_WEBVIEW2_SLOT(environment_options_vtbl, put_AdditionalBrowserArguments, 4);
TRANSOM_WEBVIEW2_SLOT(environment_options_vtbl, get_TargetCompatibleBrowserVersion, 7);
TRANSOM_WEBVIEW2_SLOT(environment_options_vtbl, put_AllowSingleSignOnUsingOSPrimaryAccount, 10);
TRANSOM_WEBVIEW2_SLOT(environment_completed_handler_vtbl, Invoke, 3);
TRANSOM_WEBVIEW2_SLOT(controller_completed_handler_vtbl, Invoke, 3);
TRANSOM_WEBVIEW2_SLOT(web_message_received_handler_vtbl, Invoke, 3);
TRANSOM_WEBVIEW2_SLOT(add_script_completed_handler_vtbl, Invoke, 3);
TRANSOM_WEBVIEW2_SLOT(execute_script_completed_handler_vtbl, Invoke, 3);
// A derived interface's own slots start where its base's table ends: the base tables are whole.
static_assert(sizeof(settings_vtbl) == 21 * sizeof(void*), "ICoreWebView2Settings has 21 slots");
static_assert(sizeof(controller_vtbl) == 26 * sizeof(void*), "ICoreWebView2Controller has 26 slots");
static_assert(offsetof(settings2_vtbl, get_UserAgent) == sizeof(settings_vtbl));
static_assert(offsetof(controller2_vtbl, get_DefaultBackgroundColor) == sizeof(controller_vtbl));
static_assert(sizeof(color) == 4 && offsetof(color, a) == 0 && offsetof(color, b) == 3);
#undef TRANSOM_WEBVIEW2_SLOT
#undef TRANSOM_WEBVIEW2_UNKNOWN_SLOTS

// Interface identifiers (see the top of this file).
inline constexpr GUID iid_unknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID iid_settings2{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr GUID iid_controller2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID iid_environment_options{
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr GUID iid_environment_completed_handler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID iid_controller_completed_handler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID iid_web_message_received_handler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID iid_add_script_completed_handler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID iid_execute_script_completed_handler{
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

// WebView2Loader.dll's exports (reference page: webview2-idl, "Globals"). STDAPI: stdcall,
// which on x86-64 is the one Windows calling convention.
using create_environment_with_options_fn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder,
                                                                    PCWSTR user_data_folder,
                                                                    environment_options* options,
                                                                    environment_completed_handler* handler);
using get_available_browser_version_string_fn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder,
                                                                         LPWSTR* version_info);

inline constexpr const char* create_environment_with_options_name = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const char* get_available_browser_version_string_name =
    "GetAvailableCoreWebView2BrowserVersionString";

}  // namespace transom::win32::webview2
