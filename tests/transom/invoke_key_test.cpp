#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bridge/z85.hpp"
#include "tests/transom/bridge_support.hpp"
#include "transom/invoke_key.hpp"

namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  std::array<char, 10> text{};
  ASSERT_TRUE(transom::detail::z85_encode(bytes, text));
  EXPECT_EQ(std::string_view(text.data(), text.size()), "HelloWorld");

  // The extremes of one group: the first and the last character of the alphabet.
  const std::array<std::uint8_t, 4> zero{}, ones{0xFF, 0xFF, 0xFF, 0xFF};
  std::array<char, 5> out{};
  ASSERT_TRUE(transom::detail::z85_encode(zero, out));
  EXPECT_EQ(std::string_view(out.data(), 5), "00000");
  ASSERT_TRUE(transom::detail::z85_encode(ones, out));
  EXPECT_EQ(std::string_view(out.data(), 5), "%nSc0");

  // Only whole groups, into exactly the room they need.
  std::array<char, 4> short_out{};
  EXPECT_FALSE(transom::detail::z85_encode(std::span(bytes).first(3), out));
  EXPECT_FALSE(transom::detail::z85_encode(std::span(bytes).first(4), short_out));
}

TEST(InvokeKey, TwentyCharactersOfZ85MatchedWholeOnly) {
  static constexpr std::string_view alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  auto key = transom::invoke_key::generate();
  ASSERT_TRUE(key) << transom::debug_string(key.error());
  const std::string text = bridge_test::key_text(*key);
  ASSERT_EQ(text.size(), 20u);
  EXPECT_EQ(text.find_first_not_of(alphabet), std::string::npos);
  EXPECT_TRUE(key->matches(text));

  const auto changed = [&](std::size_t at) {
    std::string t = text;
    t[at] = t[at] == '0' ? '1' : '0';
    return t;
  };
  const std::string wrong[] = {"", text.substr(0, 19), text + "0", changed(0), changed(10), changed(19),
                               std::string(20, '\0'), text.substr(1) + text[0]};
  for (const std::string& w : wrong) EXPECT_FALSE(key->matches(w)) << w.size();

  // Keys are fresh each time.
  auto other = transom::invoke_key::generate();
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->matches(text));

  // A moved-from key matches nothing, not even the zero bytes it was wiped to.
  transom::invoke_key moved = std::move(*key);
  EXPECT_TRUE(moved.matches(text));
  EXPECT_FALSE(key->matches(text));
  EXPECT_FALSE(key->matches(std::string(20, '\0')));
}

}  // namespace
