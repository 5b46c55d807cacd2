#include "transom/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

TEST(Error, DebugFormsCarryKindMessageAndCode) {
  auto os = transom::make_os_error(EAGAIN).error();
  EXPECT_EQ(os.kind, transom::error_kind::system);
  EXPECT_EQ(transom::debug_string(os).rfind("os error 11 (would_block): ", 0), 0u);

  auto parse = transom::make_error(transom::error_kind::parse, "invalid port").error();
  auto text = transom::debug_string(parse);
  EXPECT_EQ(text.rfind("parse error: invalid port (at tests/transom/error_test.cpp:", 0), 0u) << text;
}
