// Exhausted memory ends the process at once, with the size that could not be had.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "failure_internal.hpp"
#include "transom/failure.hpp"


namespace transom::detail {

namespace {

[[noreturn]] void allocation_failed(std::size_t size) noexcept {
  // No allocation from here on: the line is formatted on the stack.
  char line[80];
  const int n = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
  if (n > 0) write_stderr(std::string_view(line, static_cast<std::size_t>(n)));
  write_backtrace_or_hint(claim_first_report());
#ifdef _WIN32
  // __fastfail(7), FAST_FAIL_FATAL_APP_EXIT: the fail-fast interrupt with the code in ecx
  // (mingw-w64's headers do not offer the intrinsic). Nothing is unwound or released.
  __asm__ volatile("int $0x29" : : "c"(7) : "memory");
  __builtin_unreachable();
#else
  std::abort();
#endif
}

}  // namespace

void install_allocation_failure_handler() noexcept {
  // The replaced operator new below does the work; this function exists so that every program
  // that calls run_main links this file.
}

}  // namespace transom::detail

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  transom::detail::allocation_failed(size);
}

void* operator new[](std::size_t size) {
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  transom::detail::allocation_failed(size);
}

// The non-throwing forms too, so that every form of new and delete here meets the same malloc
// and free, also where a sanitizer would otherwise serve the forms left out. Exhausted memory
// ends the process here as well, so they never return null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new[](size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
