#pragma once

#include "transom/error.hpp"
#include "transom/invoke_key.hpp"

namespace transom {

class app;

// How a shell is put together before it is built. A program that changes nothing gets: no
// commands of its own (every application command is answered as not found), no menu, a set-up
// hook that does nothing, no plug-ins or managed state of its own, and a runtime that must be
// created on the main thread. Every builder makes the process's invoke key, which the shell it
// builds puts into its bridge script.
class builder {
 public:
  [[nodiscard]] static builder with_defaults() { return builder{}; }

  // Whether the runtime may be created on a thread other than the main one (off by default).
  [[nodiscard]] bool any_thread() const noexcept { return m_any_thread; }

 private:
  friend class app;
  builder() : m_invoke_key(invoke_key::generate()) {}

  bool m_any_thread = false;
  // An error when the system's random source failed; building the shell then fails with it.
  result<invoke_key> m_invoke_key;
};

}  // namespace transom
