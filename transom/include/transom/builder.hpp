#pragma once

namespace transom {

// How a shell is put together before it is built. A program that changes nothing gets: no
// commands of its own (every application command is answered as not found), no menu, a set-up
// hook that does nothing, no plug-ins or managed state of its own, and a runtime that must be
// created on the main thread.
class builder {
 public:
  [[nodiscard]] static builder with_defaults() { return builder{}; }

  // Whether the runtime may be created on a thread other than the main one (off by default).
  [[nodiscard]] bool any_thread() const noexcept { return m_any_thread; }

 private:
  builder() = default;

  bool m_any_thread = false;
};

}  // namespace transom
