/*
 * Hosts a WebView2 controller inside a parent window. create starts controller creation
 * asynchronously and returns the view at once. When the engine calls back, attach applies the
 * settings, installs the bridge script, registers the message handler, then sizes, shows and
 * navigates, and any failure goes to setup.on_failure. Engine callbacks hold a weak_ptr to
 * m_alive, so once close resets it, late callbacks do nothing. execute_script and fit_to_parent do
 * nothing until attach has set the view or controller.
 */
#include "win32/webview2/web_view.hpp"

#include <cstdio>

#include "win32/text.hpp"

namespace transom::win32::webview2 {

error webview_error(const char* what, HRESULT hr) {
  // Sixteen bytes hold "0x", eight hex digits and the terminator. For example, E_FAIL formats as
  // "0x80004005".
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  // The raw HRESULT is also kept as the error's integer code, cast to int.
  error e{error_kind::webview, std::string(what) + " failed (HRESULT " + code + ")", std::source_location::current(),
          static_cast<int>(hr)};
  return e;
}

web_view_settings web_view_settings_for(const window_settings& s) {
  web_view_settings out;
  out.scripts = !s.javascript_disabled;
  out.zoom_control = s.zoom_hotkeys_enabled;
  if (s.user_agent) out.user_agent = widen(*s.user_agent);
  if (s.background_color) {
    const rgba_color& c = *s.background_color;
    // Alpha becomes either 0 or 255: a colour with a=128 is sent as 255, and only a=0 stays fully
    // transparent.
    out.background = color{static_cast<BYTE>(c.a == 0 ? 0 : 255), c.r, c.g, c.b};
  } else if (s.transparent) {
    out.background = color{0, 0, 0, 0};
  }
  return out;
}

std::wstring top_level_only(const std::wstring& script) {
  // The script runs only in the top-level document, not in frames. The newlines stop a trailing
  // line comment in the script from swallowing the closing brace.
  return L"if (window.self === window.top) {\n" + script + L"\n}";
}

result<std::unique_ptr<web_view>> web_view::create(environment* env, HWND parent, web_view_settings settings,
                                                   web_view_setup setup) {
  if (!env || !parent) return make_error(error_kind::invalid_argument, "a web view needs an environment and a window");
  std::unique_ptr<web_view> view(new web_view(parent, settings, std::move(setup)));
  web_view* raw = view.get();
  std::weak_ptr<bool> alive = view->m_alive;
  // raw stays valid only while alive has not expired, which is why the lambda checks alive before
  // touching raw.
  controller_completed_handler* done = controller_completed::make([raw, alive](HRESULT hr, controller* created) {
    if (alive.expired()) return S_OK;  // the window went away first
    if (FAILED(hr) || !created) {
      // A success code that comes with a null controller is reported as E_POINTER.
      if (raw->m_setup.on_failure) raw->m_setup.on_failure(webview_error("creating the web view", FAILED(hr) ? hr : E_POINTER));
      return S_OK;
    }
    if (auto attached = raw->attach(created); !attached && raw->m_setup.on_failure)
      raw->m_setup.on_failure(attached.error());
    return S_OK;
  });
  const HRESULT hr = env->vtbl->CreateCoreWebView2Controller(env, parent, done);
  // The handler was made with one reference. That reference is dropped whether or not the call
  // succeeded, so on failure the handler is deleted here, and on success only the engine's own
  // reference keeps it alive.
  done->vtbl->Release(done);
  if (FAILED(hr)) return std::unexpected(webview_error("CreateCoreWebView2Controller", hr));
  return view;
}

result<void> web_view::attach(controller* created) {
  // The controller passed to the callback is borrowed, so a reference is added before it is
  // stored.
  m_controller = com_ptr<controller>::borrow(created);
  controller* c = m_controller.get();
  if (HRESULT hr = c->vtbl->get_CoreWebView2(c, m_view.put()); FAILED(hr) || !m_view)
    return std::unexpected(webview_error("get_CoreWebView2", FAILED(hr) ? hr : E_POINTER));
  core_webview2* view = m_view.get();

  com_ptr<settings> s;
  if (HRESULT hr = view->vtbl->get_Settings(view, s.put()); FAILED(hr) || !s)
    return std::unexpected(webview_error("get_Settings", FAILED(hr) ? hr : E_POINTER));
  // Default context menus stay as the engine has them.
  const std::pair<HRESULT (STDMETHODCALLTYPE*)(settings*, BOOL), bool> values[] = {
      {s->vtbl->put_IsScriptEnabled, m_settings.scripts},
      {s->vtbl->put_IsStatusBarEnabled, m_settings.status_bar},
      {s->vtbl->put_IsZoomControlEnabled, m_settings.zoom_control},
      {s->vtbl->put_AreDevToolsEnabled, m_settings.dev_tools},
  };
  // Stops at the first setting that fails. Later settings, the bridge script, the message handler
  // and navigation are then not applied.
  for (const auto& [put, value] : values) {
    if (HRESULT hr = put(s.get(), value ? TRUE : FALSE); FAILED(hr)) return std::unexpected(webview_error("a web view setting", hr));
  }
  // The later interfaces are asked for only when an option needs them. A run time without one
  // answers E_NOINTERFACE, and its option stays at the engine's own value.
  if (!m_settings.user_agent.empty()) {
    com_ptr<settings2> s2;
    // If the QueryInterface fails, the user agent is skipped rather than treated as an error.
    if (SUCCEEDED(s->vtbl->QueryInterface(s.get(), iid_settings2, reinterpret_cast<void**>(s2.put()))) && s2) {
      if (HRESULT hr = s2->vtbl->put_UserAgent(s2.get(), m_settings.user_agent.c_str()); FAILED(hr))
        return std::unexpected(webview_error("put_UserAgent", hr));
    }
  }
  if (m_settings.background) {
    com_ptr<controller2> c2;
    if (SUCCEEDED(c->vtbl->QueryInterface(c, iid_controller2, reinterpret_cast<void**>(c2.put()))) && c2) {
      if (HRESULT hr = c2->vtbl->put_DefaultBackgroundColor(c2.get(), *m_settings.background); FAILED(hr))
        return std::unexpected(webview_error("put_DefaultBackgroundColor", hr));
    }
  }

  if (!m_setup.bridge_script.empty()) {
    // The completion result is ignored, so attach continues without waiting for the script to be
    // registered.
    add_script_completed_handler* added = add_script_completed::make([](HRESULT, LPCWSTR) { return S_OK; });
    const HRESULT hr =
        view->vtbl->AddScriptToExecuteOnDocumentCreated(view, top_level_only(m_setup.bridge_script).c_str(), added);
    added->vtbl->Release(added);
    if (FAILED(hr)) return std::unexpected(webview_error("AddScriptToExecuteOnDocumentCreated", hr));
  }

  std::weak_ptr<bool> alive = m_alive;
  web_message_received_handler* on_message =
      web_message_received::make([this, alive](core_webview2*, web_message_received_event_args* args) {
        // The lambda captures this, so the alive check must come before m_setup is touched.
        if (alive.expired() || !args || !m_setup.on_message) return S_OK;
        // The page's address comes from the engine, never from the message itself.
        LPWSTR source = nullptr;
        if (FAILED(args->vtbl->get_Source(args, &source))) return S_OK;
        const std::wstring page = take_co_string(source);
        LPWSTR text = nullptr;
        // A failure to read the source or the string drops the message silently, and the engine
        // still receives S_OK.
        if (FAILED(args->vtbl->TryGetWebMessageAsString(args, &text))) return S_OK;  // not a string message
        const std::wstring message = take_co_string(text);
        // Both the page address and the message are converted to UTF-8 before they reach the
        // owner's callback.
        m_setup.on_message(narrow(page), narrow(message));
        return S_OK;
      });
  const HRESULT registered = view->vtbl->add_WebMessageReceived(view, on_message, &m_message_token);
  on_message->vtbl->Release(on_message);
  if (FAILED(registered)) return std::unexpected(webview_error("add_WebMessageReceived", registered));
  // Set only after registration succeeds, so that close removes the handler only when
  // m_message_token is valid.
  m_message_registered = true;

  fit_to_parent();
  if (HRESULT hr = c->vtbl->put_IsVisible(c, TRUE); FAILED(hr)) return std::unexpected(webview_error("put_IsVisible", hr));
  // Navigate only starts loading, so attach returns without waiting for the page.
  if (HRESULT hr = view->vtbl->Navigate(view, m_setup.page.c_str()); FAILED(hr))
    return std::unexpected(webview_error("Navigate", hr));
  return {};
}

void web_view::execute_script(const std::wstring& script) noexcept {
  if (!m_view) return;
  execute_script_completed_handler* done = execute_script_completed::make([](HRESULT, LPCWSTR) { return S_OK; });
  // The HRESULT and the script's result are both discarded.
  m_view->vtbl->ExecuteScript(m_view.get(), script.c_str(), done);
  done->vtbl->Release(done);
}

void web_view::fit_to_parent() noexcept {
  if (!m_controller) return;
  RECT client{};
  ::GetClientRect(m_parent, &client);
  // The web view always fills the parent's whole client area.
  m_controller->vtbl->put_Bounds(m_controller.get(), client);
}

void web_view::close() noexcept {
  m_alive.reset();  // handlers still held by the engine now find the view gone
  if (m_view && m_message_registered) m_view->vtbl->remove_WebMessageReceived(m_view.get(), m_message_token);
  m_message_registered = false;
  m_view.reset();
  // The controller is closed after the view reference has been dropped, and then it is released
  // too.
  if (m_controller) m_controller->vtbl->Close(m_controller.get());
  m_controller.reset();
}

// close can safely run again because it clears the flag and both pointers, so a view that was
// already closed is simply closed a second time.
web_view::~web_view() { close(); }

}  // namespace transom::win32::webview2
