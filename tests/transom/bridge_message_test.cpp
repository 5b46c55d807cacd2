#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bridge/message.hpp"

namespace {

using transom::detail::decode_envelope;
using transom::detail::decode_message;
using transom::detail::parse_message_json;

TEST(BridgeMessage, DecodesTheFourMembers) {
  auto m = decode_message(std::string_view(
      R"({"cmd":"plugin:window|title","payload":{"a":[1,2]},"headers":{"Transom-Channel-Id":"7"},"key":"k"})"));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->cmd, "plugin:window|title");
  EXPECT_EQ(m->payload, nlohmann::json::parse(R"({"a":[1,2]})"));
  EXPECT_EQ(m->headers.at("Transom-Channel-Id"), "7");
  EXPECT_EQ(m->key, "k");

  // Member order does not matter; any JSON is a payload.
  for (std::string_view text : {R"({"key":"k","headers":{},"payload":null,"cmd":"x"})",
                                R"({"cmd":"x","payload":"text","headers":{},"key":""})",
                                R"({"cmd":"x","payload":[[[]]],"headers":{},"key":"k"})"})
    EXPECT_TRUE(decode_message(text)) << text;
}

TEST(BridgeMessage, RefusesWhatIsNotExactlyAMessage) {
  const std::string long_cmd(257, 'c');
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string big = R"({"cmd":"x","payload":")" + std::string(4 * 1024 * 1024, 'a') + R"(","headers":{},"key":"k"})";
  std::string many_headers = R"({"cmd":"x","payload":null,"key":"k","headers":{)";
  for (int i = 0; i < 65; ++i) many_headers += (i ? ",\"h" : "\"h") + std::to_string(i) + "\":\"v\"";
  many_headers += "}}";
  struct row {
    std::string_view what;
    std::string text;
    std::string_view reason;  // part of the error text
  };
  const row rows[] = {
      {"not JSON", "{cmd:1}", "not JSON"},
      {"truncated", R"({"cmd":"x","payload":null,"headers":{},"key":"k")", "not JSON"},
      {"invalid UTF-8", "{\"cmd\":\"\xC3\x28\",\"payload\":null,\"headers\":{},\"key\":\"k\"}", "not JSON"},
      {"not an object", R"(["x",null,{},"k"])", "not an object"},
      {"missing key", R"({"cmd":"x","payload":null,"headers":{}})", "no \"key\""},
      {"missing payload", R"({"cmd":"x","headers":{},"key":"k"})", "no \"payload\""},
      {"extra member", R"({"cmd":"x","payload":null,"headers":{},"key":"k","id":1})", "unknown member \"id\""},
      {"repeated member", R"({"cmd":"x","payload":null,"headers":{},"key":"k","key":"j"})", "repeats"},
      {"repeated header", R"({"cmd":"x","payload":null,"headers":{"a":"1","a":"2"},"key":"k"})", "repeats"},
      {"cmd not text", R"({"cmd":1,"payload":null,"headers":{},"key":"k"})", "\"cmd\" is not text"},
      {"empty cmd", R"({"cmd":"","payload":null,"headers":{},"key":"k"})", "empty"},
      {"cmd too long", R"({"cmd":")" + long_cmd + R"(","payload":null,"headers":{},"key":"k"})", "longer than 256"},
      {"control in cmd", R"({"cmd":"plugin:a\n|b","payload":null,"headers":{},"key":"k"})", "control character"},
      {"DEL in cmd", R"({"cmd":"a\u007f","payload":null,"headers":{},"key":"k"})", "control character"},
      {"key not text", R"({"cmd":"x","payload":null,"headers":{},"key":null})", "\"key\" is not text"},
      {"headers not object", R"({"cmd":"x","payload":null,"headers":[],"key":"k"})", "not an object"},
      {"header not text", R"({"cmd":"x","payload":null,"headers":{"a":1},"key":"k"})", "not text"},
      {"header with CR LF", R"({"cmd":"x","payload":null,"headers":{"a":"1\r\nb: 2"},"key":"k"})", "control character"},
      {"empty header name", R"({"cmd":"x","payload":null,"headers":{"":"1"},"key":"k"})", "empty"},
      {"too many headers", many_headers, "more than 64"},
      {"too deep", R"({"cmd":"x","payload":)" + deep + R"(,"headers":{},"key":"k"})", "nested deeper"},
      {"too large", big, "longer than"},
  };
  for (const row& r : rows) {
    auto m = decode_message(std::string_view(r.text));
    ASSERT_FALSE(m) << r.what;
    EXPECT_EQ(m.error().kind, transom::error_kind::parse) << r.what;
    EXPECT_NE(m.error().message.find(r.reason), std::string::npos) << r.what << ": " << m.error().message;
  }
}

TEST(BridgeMessage, NestingIsCountedOutsideStringsOnly) {
  const std::string brackets_in_text = R"({"cmd":"x","payload":")" + std::string(500, '[') + R"(\"{","headers":{},"key":"k"})";
  EXPECT_TRUE(decode_message(std::string_view(brackets_in_text)));
  const std::string at_limit = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_message_json(at_limit));
}

TEST(BridgeMessage, Envelope) {
  const std::string id(32, 'a');
  auto e = decode_envelope(nlohmann::json::parse(R"({"id":")" + id + R"(","message":{"cmd":"x"}})"));
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->id, id);
  EXPECT_EQ(e->message["cmd"], "x");

  for (std::string_view text : {R"({"id":"abc","message":{}})", R"({"id":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","message":{}})",
                                R"({"id":1,"message":{}})", R"({"message":{}})",
                                R"({"id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","message":{},"x":0})"})
    EXPECT_FALSE(decode_envelope(nlohmann::json::parse(text))) << text;
}

}  // namespace
