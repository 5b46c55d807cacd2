#pragma once

// Small helpers for the COM objects the Win32 back end hands to WebView2: a reference-counted
// handler object around a std::function, and an owning pointer for objects WebView2 hands back.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "win32/webview2/webview2.hpp"

namespace transom::win32::webview2 {

// An owning reference to a COM object laid out as { const vtbl* }: releases it when done.
template <class Iface>
class com_ptr {
 public:
  com_ptr() = default;
  // Takes over one reference.
  explicit com_ptr(Iface* p) noexcept : m_p(p) {}
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  ~com_ptr() { reset(); }

  // Adds a reference to a borrowed pointer.
  [[nodiscard]] static com_ptr borrow(Iface* p) noexcept {
    if (p) p->vtbl->AddRef(p);
    return com_ptr(p);
  }

  void reset() noexcept {
    if (Iface* p = std::exchange(m_p, nullptr)) p->vtbl->Release(p);
  }
  [[nodiscard]] Iface* get() const noexcept { return m_p; }
  [[nodiscard]] Iface** put() noexcept {
    reset();
    return &m_p;
  }
  [[nodiscard]] explicit operator bool() const noexcept { return m_p != nullptr; }
  Iface* operator->() const noexcept { return m_p; }

 private:
  Iface* m_p = nullptr;
};

// A handler object of interface `Iface` (table `Vtbl`, identifier `Iid`) whose Invoke calls a
// std::function. Made with one reference, which the maker gives up with Release once WebView2
// holds its own.
template <class Iface, class Vtbl, const GUID& Iid, class... Args>
class handler {
 public:
  using function = std::function<HRESULT(Args...)>;

  [[nodiscard]] static Iface* make(function fn) { return &(new handler(std::move(fn)))->m_iface; }

 private:
  explicit handler(function fn) : m_fn(std::move(fn)) {}

  static handler* self(Iface* iface) noexcept { return reinterpret_cast<handler*>(iface); }

  static HRESULT STDMETHODCALLTYPE query_interface(Iface* iface, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, iid_unknown) || IsEqualGUID(iid, Iid)) {
      *out = iface;
      add_ref(iface);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Iface* iface) { return ++self(iface)->m_refs; }
  static ULONG STDMETHODCALLTYPE release(Iface* iface) {
    const ULONG left = --self(iface)->m_refs;
    if (left == 0) delete self(iface);
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Iface* iface, Args... args) {
    try {
      return self(iface)->m_fn(args...);
    } catch (...) {
      return E_UNEXPECTED;  // nothing may unwind into the web engine
    }
  }

  static constexpr Vtbl s_vtbl{&query_interface, &add_ref, &release, &invoke};

  Iface m_iface{&s_vtbl};  // first member: the interface pointer is the object's address
  std::atomic<ULONG> m_refs{1};
  function m_fn;
};

using environment_completed = handler<environment_completed_handler, environment_completed_handler_vtbl,
                                      iid_environment_completed_handler, HRESULT, environment*>;
using controller_completed = handler<controller_completed_handler, controller_completed_handler_vtbl,
                                     iid_controller_completed_handler, HRESULT, controller*>;
using web_message_received = handler<web_message_received_handler, web_message_received_handler_vtbl,
                                     iid_web_message_received_handler, core_webview2*,
                                     web_message_received_event_args*>;
using add_script_completed = handler<add_script_completed_handler, add_script_completed_handler_vtbl,
                                     iid_add_script_completed_handler, HRESULT, LPCWSTR>;
using execute_script_completed = handler<execute_script_completed_handler, execute_script_completed_handler_vtbl,
                                         iid_execute_script_completed_handler, HRESULT, LPCWSTR>;

// Takes a CoTaskMemAlloc'd string that WebView2 handed out, frees it, returns it as UTF-16.
[[nodiscard]] inline std::wstring take_co_string(LPWSTR s) {
  std::wstring out = s ? std::wstring(s) : std::wstring();
  if (s) ::CoTaskMemFree(s);
  return out;
}

}  // namespace transom::win32::webview2
