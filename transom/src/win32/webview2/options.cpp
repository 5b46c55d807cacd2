/*
 * Implements the environment options COM object by hand. It is a struct whose first member is the
 * interface, pointing at a static function table, so each entry casts the interface pointer back
 * to the struct. The object starts with one reference, which goes to the caller of
 * make_environment_options. Getters copy strings out into CoTaskMemAlloc memory, setters copy them
 * in, and the last Release deletes the object.
 */
#include "win32/webview2/options.hpp"

#include <windows.h>

#include <atomic>
#include <cwchar>

namespace transom::win32::webview2 {

namespace {

struct options_object {
  environment_options iface;  // first member: the interface pointer is the object's address
  // Starts at one: that reference belongs to whoever receives the interface from
  // make_environment_options.
  std::atomic<ULONG> refs{1};
  std::wstring arguments;
  std::wstring language;
  std::wstring target_version = target_compatible_browser_version;
  BOOL single_sign_on = FALSE;
};

options_object* self(environment_options* iface) { return reinterpret_cast<options_object*>(iface); }

// Strings handed out through the interface belong to the caller, who frees them with CoTaskMemFree.
HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  if (!out) return E_POINTER;
  // Counts the terminator as well. For "ab" that is three wchar_t, which is six bytes where
  // wchar_t is two bytes wide, as on Windows.
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  // Copies size()+1 characters so that the terminating null reaches the caller.
  std::wmemcpy(copy, value.c_str(), value.size() + 1);
  *out = copy;
  return S_OK;
}

HRESULT copy_in(LPCWSTR value, std::wstring& into) {
  try {
    // A null input is stored as an empty string. The assignment can throw bad_alloc, which turns
    // into E_OUTOFMEMORY so no exception crosses the COM boundary.
    into = value ? value : L"";
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Answers both IUnknown and the options identifier with the same pointer, adding a reference that
// the caller must Release.
HRESULT STDMETHODCALLTYPE query_interface(environment_options* iface, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, iid_unknown) || IsEqualGUID(iid, iid_environment_options)) {
    *out = iface;
    ++self(iface)->refs;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE add_ref(environment_options* iface) { return ++self(iface)->refs; }
ULONG STDMETHODCALLTYPE release(environment_options* iface) {
  const ULONG left = --self(iface)->refs;
  // At zero the whole object is deleted, so the interface pointer must not be used after its last
  // Release.
  if (left == 0) delete self(iface);
  return left;
}
HRESULT STDMETHODCALLTYPE get_arguments(environment_options* i, LPWSTR* v) { return copy_out(self(i)->arguments, v); }
HRESULT STDMETHODCALLTYPE put_arguments(environment_options* i, LPCWSTR v) { return copy_in(v, self(i)->arguments); }
HRESULT STDMETHODCALLTYPE get_language(environment_options* i, LPWSTR* v) { return copy_out(self(i)->language, v); }
HRESULT STDMETHODCALLTYPE put_language(environment_options* i, LPCWSTR v) { return copy_in(v, self(i)->language); }
HRESULT STDMETHODCALLTYPE get_target(environment_options* i, LPWSTR* v) { return copy_out(self(i)->target_version, v); }
HRESULT STDMETHODCALLTYPE put_target(environment_options* i, LPCWSTR v) { return copy_in(v, self(i)->target_version); }
HRESULT STDMETHODCALLTYPE get_single_sign_on(environment_options* i, BOOL* v) {
  if (!v) return E_POINTER;
  *v = self(i)->single_sign_on;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_single_sign_on(environment_options* i, BOOL v) {
  self(i)->single_sign_on = v;
  return S_OK;
}

// Entries must follow the field order of environment_options_vtbl, because the engine calls
// through slot positions.
constexpr environment_options_vtbl options_vtbl{
    &query_interface, &add_ref,       &release,    &get_arguments,      &put_arguments,     &get_language,
    &put_language,    &get_target,    &put_target, &get_single_sign_on, &put_single_sign_on,
};

}  // namespace

environment_options* make_environment_options(std::wstring browser_arguments) {
  // The initialiser follows the field order of options_object: interface, reference count,
  // arguments, language, target version, single sign-on.
  auto* object = new options_object{{&options_vtbl}, {1}, std::move(browser_arguments), {}, {}, FALSE};
  object->target_version = target_compatible_browser_version;
  return &object->iface;
}

}  // namespace transom::win32::webview2
