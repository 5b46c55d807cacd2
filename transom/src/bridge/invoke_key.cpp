#include "transom/invoke_key.hpp"

#include <cerrno>

#include "bridge/z85.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace transom {

namespace {

using key_bytes = std::array<std::uint8_t, invoke_key::byte_size>;

// Stores the compiler may not drop although nothing reads them again.
void secure_zero(void* p, std::size_t n) noexcept {
  auto* bytes = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
}

result<void> fill_from_system(key_bytes& bytes) {
#ifdef _WIN32
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status))
    return std::unexpected(error{error_kind::system, "the system's random source failed (BCryptGenRandom)",
                                 std::source_location::current(), static_cast<int>(status)});
  return {};
#else
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Requests this small return whole once the pool is ready; loop anyway on a short read or a
    // signal.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_os_error(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
#endif
}

}  // namespace

result<invoke_key> invoke_key::generate() {
  key_bytes bytes{};
  if (auto filled = fill_from_system(bytes); !filled) return std::unexpected(std::move(filled.error()));
  invoke_key key(bytes);
  secure_zero(bytes.data(), bytes.size());
  return key;
}

invoke_key::invoke_key(const key_bytes& bytes) noexcept {
  // 16 bytes always make 20 characters.
  (void)detail::z85_encode(bytes, m_text);
}

invoke_key::invoke_key(invoke_key&& other) noexcept : m_text(other.m_text) { other.wipe(); }

invoke_key& invoke_key::operator=(invoke_key&& other) noexcept {
  if (this != &other) {
    m_text = other.m_text;
    other.wipe();
  }
  return *this;
}

invoke_key::~invoke_key() { wipe(); }

void invoke_key::wipe() noexcept { secure_zero(m_text.data(), m_text.size()); }

bool invoke_key::matches(std::string_view presented) const noexcept {
  if (presented.size() != m_text.size()) return false;
  // A moved-from key is all zero bytes, which no real key contains: it matches nothing.
  if (m_text[0] == '\0') return false;
  // Every character is looked at whatever the earlier ones were; the volatile accumulator keeps
  // the compiler from turning the loop into an early exit.
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < m_text.size(); ++i)
    difference = difference | static_cast<std::uint8_t>(m_text[i] ^ presented[i]);
  return difference == 0;
}

}  // namespace transom
