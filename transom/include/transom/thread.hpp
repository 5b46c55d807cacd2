#pragma once

// Named threads with a chosen stack reservation and a result that is handed back once.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "transom/error.hpp"

namespace transom {

// Why a thread ended without a value: the message of its failure report.
struct thread_failure {
  std::string message;
};

namespace detail {

// The shared cell in which a thread leaves its result: empty until the thread ends, then taken
// out exactly once by the waiting side.
template <class T>
struct result_slot {
  std::optional<std::expected<T, thread_failure>> value;
};

class native_thread;

struct native_thread_deleter {
  void operator()(native_thread*) const noexcept;
};

using native_thread_ptr = std::unique_ptr<native_thread, native_thread_deleter>;

// Starts `body` on a new thread named `name` whose stack reserves exactly `stack_reservation`
// bytes. `body` runs with the thread's name set for failure reports and catches its own failure.
[[nodiscard]] result<native_thread_ptr> start_native_thread(std::string name, std::size_t stack_reservation,
                                                            std::move_only_function<void()> body);

// Waits for the thread to end, without a time limit.
[[nodiscard]] result<void> join_native_thread(native_thread& thread);

// Runs `work` as a thread's body under the thread's name; returns the failure that ended it, if
// a failure report did.
[[nodiscard]] std::optional<thread_failure> run_thread_body(const std::string& name,
                                                            std::move_only_function<void()> work);

}  // namespace detail

template <class T>
class join_handle {
 public:
  join_handle(detail::native_thread_ptr thread, std::shared_ptr<detail::result_slot<T>> slot)
      : m_thread(std::move(thread)), m_slot(std::move(slot)) {}

  // Waits for the thread without a time limit and takes its result out of the slot. The outer
  // error is the system's failure to wait; the inner one the thread's own failure.
  [[nodiscard]] result<std::expected<T, thread_failure>> join() && {
    if (auto joined = detail::join_native_thread(*m_thread); !joined) return std::unexpected(joined.error());
    m_thread.reset();
    auto slot = std::move(m_slot);
    if (!slot->value) return std::expected<T, thread_failure>(std::unexpect, thread_failure{"thread ended without a result"});
    auto value = std::move(*slot->value);
    slot->value.reset();
    return value;
  }

 private:
  detail::native_thread_ptr m_thread;
  std::shared_ptr<detail::result_slot<T>> m_slot;
};

// Starts `work` on a thread named `name` with a stack reservation of exactly `stack_reservation`
// bytes (no environment setting is consulted). Errors: the system's refusal to start the thread.
template <class T>
[[nodiscard]] result<join_handle<T>> spawn_thread(std::string name, std::size_t stack_reservation,
                                                  std::move_only_function<T()> work) {
  auto slot = std::make_shared<detail::result_slot<T>>();
  auto body = [name, slot, work = std::move(work)]() mutable {
    // The slot is written once, as the thread's last act.
    auto failure = detail::run_thread_body(name, [&] { slot->value.emplace(work()); });
    if (failure) slot->value.emplace(std::unexpect, std::move(*failure));
  };
  auto started = detail::start_native_thread(std::move(name), stack_reservation, std::move(body));
  if (!started) return std::unexpected(started.error());
  return join_handle<T>(std::move(*started), std::move(slot));
}

}  // namespace transom
