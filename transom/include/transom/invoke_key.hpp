#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transom/error.hpp"

namespace transom {

namespace detail {
struct invoke_key_text;
}

// The per-process key that every bridge call must carry: 16 bytes from the system's random
// source, held as 20 characters of Z85. It is never written to a file, a log or the screen, and
// has no printable form; only the code that builds the page's bridge script reads its text.
class invoke_key {
 public:
  static constexpr std::size_t byte_size = 16;
  static constexpr std::size_t text_size = 20;

  // A fresh key, on any thread. Errors: the system's random source failed (error_kind::system).
  [[nodiscard]] static result<invoke_key> generate();

  invoke_key(const invoke_key&) = delete;
  invoke_key& operator=(const invoke_key&) = delete;
  invoke_key(invoke_key&& other) noexcept;
  invoke_key& operator=(invoke_key&& other) noexcept;
  ~invoke_key();

  // Whether `presented` is this key: the lengths first, then all the characters, in a time that
  // does not depend on where they differ.
  [[nodiscard]] bool matches(std::string_view presented) const noexcept;

 private:
  friend struct detail::invoke_key_text;
  explicit invoke_key(const std::array<std::uint8_t, byte_size>& bytes) noexcept;
  void wipe() noexcept;

  std::array<char, text_size> m_text{};
};

}  // namespace transom
