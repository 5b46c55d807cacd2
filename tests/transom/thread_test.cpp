#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "transom/failure.hpp"
#include "transom/thread.hpp"

namespace {

constexpr std::size_t eight_mib = 8 * 1024 * 1024;

std::size_t own_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(Thread, GetsExactlyTheReservationWhateverTheDefaultStackLimitSays) {
  // The default thread stack follows RLIMIT_STACK; a given reservation must not.
  rlimit old{};
  getrlimit(RLIMIT_STACK, &old);
  rlimit small = old;
  small.rlim_cur = 256 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
  auto handle = transom::spawn_thread<std::size_t>("sized", eight_mib, [] { return own_stack_size(); });
  setrlimit(RLIMIT_STACK, &old);
  ASSERT_TRUE(handle);
  auto joined = std::move(*handle).join();
  ASSERT_TRUE(joined);
  ASSERT_TRUE(*joined);
  EXPECT_EQ(**joined, eight_mib);
}

TEST(Thread, HandsBackTheValueOrTheFailureAndNamesTheThread) {
  auto ok = transom::spawn_thread<std::string>("named worker", eight_mib,
                                               [] { return std::string(transom::current_thread_name()); });
  ASSERT_TRUE(ok);
  auto value = std::move(*ok).join();
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(**value, "named worker");

  testing::internal::CaptureStderr();
  auto bad = transom::spawn_thread<int>("failing worker", eight_mib, []() -> int { transom::fatal("it broke"); });
  ASSERT_TRUE(bad);
  auto failed = std::move(*bad).join();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error().message, "it broke");
  EXPECT_NE(err.find("\nthread 'failing worker' ("), std::string::npos) << err;
  EXPECT_NE(err.find(") failed at tests/transom/thread_test.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find(":\nit broke\n"), std::string::npos) << err;
}

TEST(Thread, ReportsTheSystemsRefusal) {
  auto handle = transom::spawn_thread<int>("huge", std::size_t{1} << 62, [] { return 0; });
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().kind, transom::error_kind::system);
  EXPECT_TRUE(handle.error().os_code);
}

// The program reports "failed to join on thread: …" when the wait for its context thread fails.
// No fault from outside the process makes the system refuse that wait; the one refusal a program
// can bring about is a thread waiting for itself, which is what this produces.
TEST(Thread, ReportsTheSystemsRefusalToWait) {
  std::promise<transom::join_handle<std::optional<transom::error>>*> own;
  auto own_handle = own.get_future();
  auto handle = transom::spawn_thread<std::optional<transom::error>>(
      "waits for itself", eight_mib, [&]() -> std::optional<transom::error> {
        auto refused = std::move(*own_handle.get()).join();
        if (refused) return std::nullopt;
        return refused.error();
      });
  ASSERT_TRUE(handle);
  own.set_value(&*handle);
  // After the refusal the handle still waits for the thread, and hands back what it returned.
  auto joined = std::move(*handle).join();
  ASSERT_TRUE(joined) << transom::debug_string(joined.error());
  ASSERT_TRUE(*joined);
  const std::optional<transom::error>& refusal = **joined;
  ASSERT_TRUE(refusal) << "a thread's wait for itself succeeded";
  EXPECT_EQ(refusal->kind, transom::error_kind::system);
  EXPECT_EQ(refusal->os_code, EDEADLK);
  EXPECT_NE(transom::debug_string(*refusal).find("os error " + std::to_string(EDEADLK) + " ("), std::string::npos)
      << transom::debug_string(*refusal);
}

}  // namespace
