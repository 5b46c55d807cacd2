// Named threads with an exact stack reservation on Windows.

#include <windows.h>

#include <string>

#include "failure_internal.hpp"
#include "transom/thread.hpp"
#include "win32/text.hpp"

namespace transom::detail {

class native_thread {
 public:
  HANDLE handle = nullptr;
  std::move_only_function<void()> body;
};

void native_thread_deleter::operator()(native_thread* thread) const noexcept {
  if (thread && thread->handle) ::CloseHandle(thread->handle);
  delete thread;
}

namespace {

DWORD WINAPI thread_entry(LPVOID arg) {
  auto* thread = static_cast<native_thread*>(arg);
  auto body = std::move(thread->body);
  body();
  return 0;
}

// SetThreadDescription (Windows 10, version 1607) is looked up at run time: older systems lack
// it, and mingw-w64's import libraries do not offer it.
void set_system_thread_description(HANDLE thread, const std::string& name) noexcept {
  using set_description_fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<set_description_fn>(
                        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")))
                  : nullptr;
  }();
  if (!set_description) return;
  try {
    set_description(thread, win32::widen(name).c_str());
  } catch (...) {
    // A name that cannot be converted leaves the description unset.
  }
}

}  // namespace

void name_main_thread_for_system() noexcept { set_system_thread_description(::GetCurrentThread(), "main"); }

result<native_thread_ptr> start_native_thread(std::string name, std::size_t stack_reservation,
                                              std::move_only_function<void()> body) {
  native_thread_ptr thread(new native_thread);
  thread->body = std::move(body);
  // The size is what the system reserves for the stack; pages are committed as they are touched.
  thread->handle = ::CreateThread(nullptr, stack_reservation, &thread_entry, thread.get(),
                                  STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
  if (!thread->handle) return make_os_error(static_cast<int>(::GetLastError()));
  set_system_thread_description(thread->handle, name);
  ::ResumeThread(thread->handle);
  return thread;
}

result<void> join_native_thread(native_thread& thread) {
  if (::WaitForSingleObject(thread.handle, INFINITE) != WAIT_OBJECT_0)
    return make_os_error(static_cast<int>(::GetLastError()));
  return {};
}

}  // namespace transom::detail
