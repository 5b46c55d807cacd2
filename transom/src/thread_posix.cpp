#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "failure_internal.hpp"
#include "transom/thread.hpp"

namespace transom::detail {

class native_thread {
 public:
  pthread_t handle{};
  bool joined = false;
  std::move_only_function<void()> body;
};

void native_thread_deleter::operator()(native_thread* thread) const noexcept {
  // A thread that was never waited for is let go rather than leaked as a zombie.
  if (thread && !thread->joined) ::pthread_detach(thread->handle);
  delete thread;
}

namespace {

void* thread_entry(void* arg) {
  auto* thread = static_cast<native_thread*>(arg);
  auto body = std::move(thread->body);
  body();
  return nullptr;
}

}  // namespace

void name_main_thread_for_system() noexcept {}

result<native_thread_ptr> start_native_thread(std::string name, std::size_t stack_reservation,
                                              std::move_only_function<void()> body) {
  native_thread_ptr thread(new native_thread);
  thread->body = std::move(body);

  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return make_os_error(rc);
  // The stack is mapped, not committed: pages are backed only as the thread touches them.
  int rc = ::pthread_attr_setstacksize(&attr, stack_reservation);
  if (rc == 0) rc = ::pthread_create(&thread->handle, &attr, &thread_entry, thread.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    thread->joined = true;  // nothing to detach
    return make_os_error(rc);
  }
  // The system keeps at most 15 bytes of a name; failure reports show the whole of it.
  std::string system_name = name.substr(0, 15);
  ::pthread_setname_np(thread->handle, system_name.c_str());
  return thread;
}

result<void> join_native_thread(native_thread& thread) {
  if (int rc = ::pthread_join(thread.handle, nullptr); rc != 0) return make_os_error(rc);
  thread.joined = true;
  return {};
}

}  // namespace transom::detail
