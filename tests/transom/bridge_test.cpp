#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/bridge.hpp"
#include "channel.hpp"
#include "tests/transom/bridge_support.hpp"

namespace {

using transom::acl::call_origin;
using transom::detail::bridge;
using transom::detail::bridge_page;
using transom::detail::bridge_reply;
using transom::detail::invoke_reply;
using transom::detail::invoke_request;

constexpr std::string_view hosted_page = "https://planner.tavelo.cloud/app";
constexpr std::string_view other_page = "https://other.tavelo.test/page";

transom::detail::origin_policy hosted_policy() {
  // A shell that serves content of its own on two origins, as one with a custom protocol would.
  return transom::detail::origin_policy(*transom::url::parse("https://planner.tavelo.cloud/app"),
                                        {*transom::url::parse("http://transom.localhost"),
                                         *transom::url::parse("http://asset.localhost/")});
}

TEST(BridgeOrigin, DecidedFromThePageAddressAlone) {
  const auto policy = hosted_policy();
  struct row {
    std::string_view address;
    bool local;
  };
  const row rows[] = {
      {"https://planner.tavelo.cloud/app", true},
      {"https://planner.tavelo.cloud/other/page?q=1#f", true},
      {"https://planner.tavelo.cloud:443/app", true},      // the default port, written out
      {"https://PLANNER.tavelo.cloud/app", true},          // host names are case-insensitive
      {"https://user:secret@planner.tavelo.cloud/app", true},  // user-info is not part of the origin
      {"https://planner.tavelo.cloud:8443/app", false},    // another port
      {"http://planner.tavelo.cloud/app", false},          // http instead of https
      {"wss://planner.tavelo.cloud/app", false},
      {"https://evilplanner.tavelo.cloud/app", false},     // longer hosts that end in the hosted one
      {"https://x.planner.tavelo.cloud/app", false},
      {"https://planner.tavelo.cloud.evil.test/app", false},
      {"https://planner.tavelo.cloud@evil.test/app", false},  // the hosted host as user-info
      {"https://other.tavelo.test/page", false},
      {"http://transom.localhost/index.html", true},       // content the shell serves
      {"http://transom.localhost:80/", true},
      {"http://asset.localhost/x.png", true},
      {"https://transom.localhost/index.html", false},     // the same hosts on origins it does not serve
      {"http://transom.localhost:8080/", false},
      {"https://asset.localhost/x.png", false},
      {"ftp://transom.localhost/", false},
      {"https://evil.transom.localhost/", false},
      {"http://other.localhost/", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
      {"not an address", false},
  };
  for (const row& r : rows) {
    const call_origin origin = policy.classify(r.address);
    EXPECT_EQ(origin.kind == call_origin::kind::local, r.local) << r.address;
    EXPECT_EQ(origin.address, r.address);
  }

  // Without a hosted address and served content nothing is local, the shell's own host included:
  // the engine resolves it to loopback, where any program may answer.
  const transom::detail::origin_policy none(std::nullopt);
  for (std::string_view address : {hosted_page, std::string_view("http://transom.localhost/")})
    EXPECT_EQ(none.classify(address).kind, call_origin::kind::remote) << address;
  // An address without a host shares no origin with any page.
  auto file_address = transom::url::parse("file:///srv/app/index.html");
  ASSERT_TRUE(file_address) << transom::debug_string(file_address.error());
  const transom::detail::origin_policy file(std::move(*file_address));
  EXPECT_EQ(file.classify("file:///etc/passwd").kind, call_origin::kind::remote);
}

TEST(BridgeCall, KindOfCall) {
  struct row {
    std::string_view cmd;
    bool plugin;
    std::string_view name, command;
  };
  const row rows[] = {
      {"plugin:window|set_title", true, "window", "set_title"},
      {"plugin:window", true, "window", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:window|a|b", true, "window", "a"},
      {"plugin:|x", true, "", "x"},
      {"plugin:", true, "", ""},
      {"Plugin:window|x", false, "", ""},
      {"plugin window|x", false, "", ""},
      {"foo", false, "", ""},
  };
  for (const row& r : rows) {
    const auto t = transom::detail::parse_call(r.cmd);
    EXPECT_EQ(t.is_plugin, r.plugin) << r.cmd;
    EXPECT_EQ(t.plugin, r.name) << r.cmd;
    EXPECT_EQ(t.command, r.command) << r.cmd;
  }
}

// A plug-in of the test's own: "say" answers with its payload, "fail" with an error, "boom"
// throws, every other command is unknown.
class echo_plugin final : public transom::detail::plugin {
 public:
  std::string_view name() const noexcept override { return "echo"; }
  transom::result<void> initialize(const nlohmann::json&) override { return {}; }
  std::optional<invoke_reply> handle(const invoke_request& r) override {
    if (r.command == "say") return invoke_reply(r.payload);
    if (r.command == "fail") return invoke_reply(std::unexpect, "it failed");
    if (r.command == "boom") throw std::runtime_error("the handler threw");
    return std::nullopt;
  }
};

transom::acl::command_grant local_grant() {
  return {.context = {transom::acl::execution_context::kind::local, ""}, .windows = {"*"}, .webviews = {}, .scope_id = {}};
}

// A running shell's bridge in miniature, with the test's echo plug-in and the channel plug-in.
struct shell : bridge_test::bridge_under_test {
  explicit shell(transom::acl::resolved table = {}, transom::detail::app_command_handler app_commands = {},
                 transom::detail::bridge_transport transport = transom::detail::bridge_transport::webkit_message_handler)
      : bridge_under_test({.table = std::move(table),
                           .served = {*transom::url::parse("http://transom.localhost"),
                                      *transom::url::parse("http://asset.localhost/")},
                           .transport = transport,
                           .app_commands = std::move(app_commands)}) {
    EXPECT_TRUE(plugins.add(std::make_unique<echo_plugin>(), nullptr));
    EXPECT_TRUE(plugins.add(transom::detail::make_channel_plugin(channels), nullptr));
  }
};

struct expected_answer {
  bool ok;
  nlohmann::json value;
};

void expect_answer(const std::optional<bridge_reply>& got, const expected_answer& want, std::string_view what) {
  ASSERT_TRUE(got) << what << ": no answer";
  EXPECT_EQ(got->ok, want.ok) << what;
  EXPECT_EQ(got->value, want.value) << what;
}

TEST(BridgeCall, WithNothingGrantedEveryBuiltInCommandIsRefused) {
  shell s;
  struct row {
    std::string_view cmd, page;
    expected_answer answer;
  };
  const row rows[] = {
      {"plugin:app|transom_version", hosted_page, {false, "Command plugin:app|transom_version not allowed by ACL"}},
      {"plugin:tray|set_title", hosted_page, {false, "Command plugin:tray|set_title not allowed by ACL"}},
      {"plugin:window", hosted_page, {false, "Command plugin:window not allowed by ACL"}},
      {"plugin:nowhere|x", hosted_page, {false, "Command plugin:nowhere|x not allowed by ACL"}},
      {"plugin:echo|say", other_page, {false, "Command plugin:echo|say not allowed by ACL"}},
      {"foo", hosted_page, {false, "Command foo not found"}},
      {"foo", "http://transom.localhost/", {false, "Command foo not found"}},
      {"foo", other_page, {false, "Command foo not allowed by ACL"}},
      {"foo", "http://planner.tavelo.cloud/app", {false, "Command foo not allowed by ACL"}},
      // The channel fetch passes the gate from any page, compared as a whole name.
      {"plugin:channel|fetch", hosted_page, {false, "missing channel id header"}},
      {"plugin:channel|fetch", other_page, {false, "missing channel id header"}},
      {"plugin:channel|fetch|", hosted_page, {false, "Command plugin:channel|fetch| not allowed by ACL"}},
      {"plugin:channel|fetch ", hosted_page, {false, "Command plugin:channel|fetch  not allowed by ACL"}},
      // Texts the page chose come back as data.
      {"\"); alert(1); (\"", other_page, {false, "Command \"); alert(1); (\" not allowed by ACL"}},
  };
  for (const row& r : rows) expect_answer(s.call(r.page, std::string(r.cmd)), r.answer, r.cmd);
  EXPECT_TRUE(s.log.empty());
}

TEST(BridgeCall, AWrongKeyGetsNoAnswerAndOneLineThatShowsNoKey) {
  shell s;
  const std::string wrong = "wrongkeywrongkeywron";
  for (std::string_view cmd : {"plugin:channel|fetch", "foo", "plugin:echo|say"}) {
    s.log.clear();
    EXPECT_FALSE(s.call(hosted_page, std::string(cmd), nullptr, {}, wrong)) << cmd;
    ASSERT_EQ(s.log.size(), 1u) << cmd;
    EXPECT_EQ(s.log[0], "transom: bridge call dropped: the invoke key does not match");
  }
  // The next call is decided afresh.
  expect_answer(s.call(hosted_page, "foo"), {false, "Command foo not found"}, "after a dropped call");
}

TEST(BridgeCall, GrantsOpenTheGateAndDispatchFindsTheHandler) {
  transom::acl::resolved table;
  for (std::string_view cmd : {"plugin:echo|say", "plugin:echo|fail", "plugin:echo|boom", "plugin:echo|other",
                               "plugin:nowhere|x", "greet", "unknown_app_command"})
    table.allowed_commands[std::string(cmd)] = {local_grant()};
  table.has_app_acl = true;
  shell s(std::move(table), [](const invoke_request& r) -> std::optional<invoke_reply> {
    if (r.command == "greet") return invoke_reply("hello " + r.payload.get<std::string>());
    return std::nullopt;
  });
  struct row {
    std::string_view cmd, page;
    nlohmann::json payload;
    expected_answer answer;
  };
  const row rows[] = {
      {"plugin:echo|say", hosted_page, {{"a", 1}}, {true, {{"a", 1}}}},
      {"plugin:echo|fail", hosted_page, nullptr, {false, "it failed"}},
      {"plugin:echo|boom", hosted_page, nullptr, {false, "the handler threw"}},
      {"plugin:echo|other", hosted_page, nullptr, {false, "Command other not found"}},  // the command alone
      {"plugin:nowhere|x", hosted_page, nullptr, {false, "Command x not found"}},
      {"greet", hosted_page, "page", {true, "hello page"}},
      {"unknown_app_command", hosted_page, nullptr, {false, "Command unknown_app_command not found"}},
      // The grants are local: a remote page is refused them, and with the application's own
      // manifest flag set, an ungranted application command is refused even locally.
      {"plugin:echo|say", other_page, 1, {false, "Command plugin:echo|say not allowed by ACL"}},
      {"greet", other_page, "x", {false, "Command greet not allowed by ACL"}},
      {"ungranted", hosted_page, nullptr, {false, "Command ungranted not allowed by ACL"}},
  };
  for (const row& r : rows) expect_answer(s.call(r.page, std::string(r.cmd), r.payload), r.answer, r.cmd);
}

TEST(BridgeCall, ADeniedCommandStaysRefused) {
  transom::acl::resolved table;
  table.allowed_commands["plugin:echo|say"] = {local_grant()};
  table.denied_commands["plugin:echo|say"] = {local_grant()};
  shell s(std::move(table));
  expect_answer(s.call(hosted_page, "plugin:echo|say"), {false, "Command plugin:echo|say not allowed by ACL"}, "denied");
}

TEST(BridgeChannel, AnswersByTheChannelIdHeader) {
  shell s;
  s.channels.put(42, {{"queued", true}});
  s.channels.put(7, "seven");
  struct row {
    std::string_view what;
    transom::detail::header_map headers;
    expected_answer answer;
  };
  const row rows[] = {
      {"no header", {}, {false, "missing channel id header"}},
      {"empty", {{"Transom-Channel-Id", ""}}, {false, "missing channel id header"}},
      {"not a number", {{"Transom-Channel-Id", "seven"}}, {false, "missing channel id header"}},
      {"signed", {{"Transom-Channel-Id", "+7"}}, {false, "missing channel id header"}},
      {"negative", {{"Transom-Channel-Id", "-7"}}, {false, "missing channel id header"}},
      {"spaces", {{"Transom-Channel-Id", " 7"}}, {false, "missing channel id header"}},
      {"trailing", {{"Transom-Channel-Id", "7x"}}, {false, "missing channel id header"}},
      {"overflowing", {{"Transom-Channel-Id", "4294967296"}}, {false, "missing channel id header"}},
      {"other header", {{"Transom-Channel", "7"}}, {false, "missing channel id header"}},
      {"nothing waits", {{"Transom-Channel-Id", "8"}}, {false, "data not found"}},
      {"largest id", {{"Transom-Channel-Id", "4294967295"}}, {false, "data not found"}},
      {"waiting", {{"Transom-Channel-Id", "42"}}, {true, {{"queued", true}}}},
      {"taken once", {{"Transom-Channel-Id", "42"}}, {false, "data not found"}},
      {"any case, leading zeros", {{"transom-channel-id", "007"}}, {true, "seven"}},
  };
  for (const row& r : rows) expect_answer(s.call(other_page, "plugin:channel|fetch", nullptr, r.headers), r.answer, r.what);

  // The channel plug-in has no other command.
  transom::acl::resolved table;
  table.allowed_commands["plugin:channel|other"] = {local_grant()};
  shell granted(std::move(table));
  expect_answer(granted.call(hosted_page, "plugin:channel|other"), {false, "Command other not found"}, "other");
}

TEST(BridgeReceive, MessagesThatDoNotDecodeAreAnsweredOnlyWithTheKey) {
  shell s;
  const auto message = [&](std::string_view rest, std::string_view key) {
    return std::string(R"({"cmd":"foo","payload":null,)") + std::string(rest) + R"("key":")" + std::string(key) + "\"}";
  };
  const bridge_page page{"main", "main", hosted_page};

  // Answered: the key is right, the rest is wrong.
  auto answered = s.bridge().receive(page, message(R"("headers":{"a":1},)", s.key_text));
  ASSERT_TRUE(answered);
  const auto answer = nlohmann::json::parse(*answered);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["value"], "invalid bridge message: header \"a\" is not text");
  EXPECT_TRUE(s.log.empty());

  // Dropped, one line each: a wrong key, no key, not JSON, too large.
  const std::string dropped[] = {
      message(R"("headers":{"a":1},)", "nope"),
      R"({"cmd":"foo","payload":null,"headers":{}})",
      "\x01\x02 not json",
      std::string(transom::detail::max_message_bytes + 1, ' '),
  };
  for (const std::string& text : dropped) {
    s.log.clear();
    EXPECT_FALSE(s.bridge().receive(page, text)) << text.substr(0, 40);
    EXPECT_EQ(s.log.size(), 1u) << text.substr(0, 40);
    for (const std::string& line : s.log) EXPECT_EQ(line.find(s.key_text), std::string::npos);
  }

  // A good message is answered in the reply form the page's bridge reads.
  auto ok = s.bridge().receive(page, message(R"("headers":{},)", s.key_text));
  ASSERT_TRUE(ok);
  EXPECT_EQ(nlohmann::json::parse(*ok), nlohmann::json::parse(R"({"ok":false,"value":"Command foo not found"})"));
}

TEST(BridgeDrops, LinesAreFixedTextsNeverThePagesOwn) {
  // Names and texts the page chose, in messages dropped at each step: none reaches the line.
  const std::string page_text = "PAGE<chosen>\u00e9";
  const auto message = [&](std::string_view key) {
    return R"({"cmd":")" + page_text + R"(","payload":{")" + page_text + R"(":1},"headers":{},"key":")" +
           std::string(key) + R"(",")" + page_text + R"(":0})";
  };
  shell webkit;
  shell webview2({}, {}, transom::detail::bridge_transport::webview2_web_message);
  const std::string id(32, 'a');
  struct row {
    shell& s;
    std::string text;
    std::string_view reason;
  };
  const row rows[] = {
      {webkit, message("wrong"), "the invoke key does not match"},
      {webkit, "{\"" + page_text + "\": tru", "the message is not a JSON text within the bridge's limits"},
      {webview2, R"({"id":")" + id + R"(","message":{},")" + page_text + R"(":1})", "the envelope is malformed"},
      {webview2, R"({"id":")" + page_text + R"(","message":{}})", "the envelope is malformed"},
      {webview2, R"({"id":")" + id + R"(","message":)" + message("wrong") + "}", "the invoke key does not match"},
  };
  for (const row& r : rows) {
    r.s.log.clear();
    EXPECT_FALSE(r.s.receive(hosted_page, r.text)) << r.text;
    EXPECT_EQ(r.s.log, std::vector<std::string>{"transom: bridge call dropped: " + std::string(r.reason)}) << r.text;
  }
}

TEST(BridgeDrops, AFewLinesASecondForEachWebViewThenOneCount) {
  namespace td = transom::detail;
  std::vector<std::string> lines;
  td::drop_log::clock::time_point now{};
  td::drop_log log([&](std::string_view line) { lines.emplace_back(line); }, [&] { return now; });
  const std::string key_line = "transom: bridge call dropped: the invoke key does not match";
  const std::string text_line = "transom: bridge call dropped: the message is not text";

  for (int i = 0; i < 1000; ++i) log.drop("main", td::drop_reasons::wrong_key);
  log.drop("second", td::drop_reasons::not_text);  // another web view: a budget of its own
  std::vector<std::string> expected(td::drop_log::lines_per_second, key_line);
  expected.push_back(text_line);
  EXPECT_EQ(lines, expected);

  now += std::chrono::milliseconds(999);  // the same second: counted only
  log.drop("main", td::drop_reasons::wrong_key);
  EXPECT_EQ(lines, expected);

  now += std::chrono::milliseconds(1);  // the next second: the count, then lines again
  for (std::size_t i = 0; i <= td::drop_log::lines_per_second; ++i) log.drop("main", td::drop_reasons::not_text);
  expected.push_back("transom: " + std::to_string(1000 - td::drop_log::lines_per_second + 1) + " more bridge calls dropped");
  expected.insert(expected.end(), td::drop_log::lines_per_second, text_line);
  EXPECT_EQ(lines, expected);

  // At the shell's end, what is still counted.
  log.flush();
  expected.push_back("transom: 1 more bridge call dropped");
  EXPECT_EQ(lines, expected);
  log.flush();
  EXPECT_EQ(lines, expected);
}

TEST(ChannelStore, StoreAndTake) {
  transom::detail::channel_store store;
  EXPECT_FALSE(store.take(1));
  store.put(1, "a");
  store.put(1, "b");  // replaces
  store.put(2, nlohmann::json::array({1, 2}));
  EXPECT_EQ(store.take(1), nlohmann::json("b"));
  EXPECT_FALSE(store.take(1));
  EXPECT_EQ(store.take(2), nlohmann::json::array({1, 2}));
}

}  // namespace
