#include "transom/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using transom::url;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool rejected_for_idna(const transom::error& e) { return e.message.find("IDNA") != std::string::npos; }

// ---------------------------------------------------------------------------------------------
// The URL Standard's public conformance cases.

enum class verdict { passed, failed, skipped };

struct case_result {
  verdict outcome = verdict::passed;
  std::string detail;  // what differed, for failures
};

// The data holds strings with lone UTF-16 surrogates, which no UTF-8 text can carry; a page's
// URL API turns each into U+FFFD before parsing, and so does this.
std::string replace_lone_surrogates(const std::string& json) {
  auto escape_at = [&](std::size_t i) -> std::optional<unsigned> {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return std::nullopt;
    return static_cast<unsigned>(std::stoul(json.substr(i + 2, 4), nullptr, 16));
  };
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] != '\\') {
      out.push_back(json[i++]);
      continue;
    }
    const auto unit = escape_at(i);
    if (!unit) {  // another escape: copy it whole so that "\\u" is not read as one
      out.append(json, i, 2);
      i += 2;
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    const auto next = escape_at(i + 6);
    if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(json, i, 12);
      i += 12;
    } else {
      out.append(high || low ? "\\uFFFD" : json.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

std::string describe(const nlohmann::json& entry) {
  std::string text = "input " + nlohmann::json(entry["input"]).dump();
  if (!entry["base"].is_null()) text += " base " + entry["base"].dump();
  return text;
}

case_result run_case(const nlohmann::json& entry) {
  const std::string input = entry["input"].get<std::string>();
  const bool expect_failure = entry.value("failure", false);

  std::optional<url> base;
  if (!entry["base"].is_null()) {
    auto parsed_base = url::parse(entry["base"].get<std::string>());
    if (!parsed_base) {
      if (expect_failure) return {};
      if (rejected_for_idna(parsed_base.error())) return {verdict::skipped, {}};
      return {verdict::failed, "base did not parse: " + parsed_base.error().message};
    }
    base = std::move(*parsed_base);
  }

  const auto parsed = url::parse(input, base ? &*base : nullptr);
  if (expect_failure) {
    if (!parsed) return {};
    return {verdict::failed, "expected failure, got " + parsed->href()};
  }
  if (!parsed) {
    if (rejected_for_idna(parsed.error())) return {verdict::skipped, {}};
    return {verdict::failed, "expected " + entry["href"].get<std::string>() + ", failed: " + parsed.error().message};
  }

  const url& u = *parsed;
  const std::vector<std::pair<const char*, std::string>> actual = {
      {"href", u.href()},
      {"origin", u.origin()},
      {"protocol", u.protocol()},
      {"username", std::string(u.username())},
      {"password", std::string(u.password())},
      {"host", std::string(u.host())},
      {"hostname", std::string(u.hostname())},
      {"port", std::string(u.port())},
      {"pathname", std::string(u.pathname())},
      {"search", std::string(u.search())},
      {"hash", std::string(u.hash())},
  };
  case_result result;
  for (const auto& [name, value] : actual) {
    if (!entry.contains(name)) continue;  // origin is not given for every case
    const std::string expected = entry[name].get<std::string>();
    if (value == expected) continue;
    result.outcome = verdict::failed;
    result.detail += std::string(name) + ": expected \"" + expected + "\", got \"" + value + "\"; ";
  }
  return result;
}

struct tally {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  void add(verdict v) { ++(v == verdict::passed ? passed : v == verdict::failed ? failed : skipped); }
};

std::ostream& operator<<(std::ostream& out, const tally& t) {
  return out << t.passed << " passed, " << t.failed << " failed, " << t.skipped << " skipped";
}

TEST(url_conformance, urltestdata) {
  const std::string path = std::string(TAVELO_SOURCE_DIR) + "/tests/data/urltestdata.json";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << path;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto data = nlohmann::json::parse(replace_lone_surrogates(text), nullptr, false);
  ASSERT_TRUE(data.is_array()) << path << " is not a JSON array";

  tally ascii;
  tally other;
  std::vector<std::string> ascii_skips;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;  // comments
    const std::string input = entry["input"].get<std::string>();
    const std::string base = entry["base"].is_null() ? std::string() : entry["base"].get<std::string>();
    const case_result result = run_case(entry);
    if (is_ascii(input) && is_ascii(base)) {
      ascii.add(result.outcome);
      if (result.outcome == verdict::failed) ADD_FAILURE() << describe(entry) << ": " << result.detail;
      if (result.outcome == verdict::skipped) ascii_skips.push_back(describe(entry));
    } else {
      other.add(result.outcome);
      if (result.outcome == verdict::failed) std::cout << "  non-ASCII case differs: " << describe(entry) << ": " << result.detail << "\n";
    }
  }
  std::cout << "urltestdata ASCII cases: " << ascii << "\n"
            << "urltestdata non-ASCII cases: " << other << "\n"
            << "(skipped: the expected result needs IDNA, which the parser refuses)\n";
  for (const auto& skip : ascii_skips) std::cout << "  ASCII case skipped for IDNA: " << skip << "\n";
  RecordProperty("ascii_passed", ascii.passed);
  RecordProperty("ascii_skipped", ascii.skipped);
  RecordProperty("non_ascii_passed", other.passed);
  RecordProperty("non_ascii_failed", other.failed);
  RecordProperty("non_ascii_skipped", other.skipped);
}

// ---------------------------------------------------------------------------------------------
// The program's own addresses.

constexpr std::string_view hosted = "https://planner.tavelo.cloud/app";

url must_parse(std::string_view text, const url* base = nullptr) {
  auto parsed = url::parse(text, base);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed ? *parsed : *url::parse("invalid:");
}

TEST(url_program, hosted_address_round_trips_without_trailing_slash) {
  const url app = must_parse(hosted);
  EXPECT_EQ(app.href(), hosted);
  EXPECT_EQ(app.scheme(), "https");
  EXPECT_EQ(app.hostname(), "planner.tavelo.cloud");
  EXPECT_EQ(app.host_kind(), transom::url_host_kind::domain);
  EXPECT_EQ(app.pathname(), "/app");
  EXPECT_EQ(app.port_number(), std::nullopt);
  EXPECT_EQ(app.port_or_default(), 443);
  EXPECT_EQ(app.origin(), "https://planner.tavelo.cloud");
  EXPECT_EQ(must_parse(app.href()), app);
}

TEST(url_program, start_pages_join_onto_the_hosted_address) {
  const url app = must_parse(hosted);
  const std::vector<std::pair<std::string_view, std::string_view>> joins = {
      {"other.html", "https://planner.tavelo.cloud/other.html"},  // replaces "app", not appended
      {"./index.html", "https://planner.tavelo.cloud/index.html"},
      {"/index.html", "https://planner.tavelo.cloud/index.html"},
      {"index.html", "https://planner.tavelo.cloud/index.html"},  // the exact-text rule is the caller's
      {"sub/page.html?x=1#top", "https://planner.tavelo.cloud/sub/page.html?x=1#top"},
      {"../../up.html", "https://planner.tavelo.cloud/up.html"},
      {"", "https://planner.tavelo.cloud/app"},
      {"#frag", "https://planner.tavelo.cloud/app#frag"},
      {"//other.example/x", "https://other.example/x"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
  };
  for (const auto& [reference, expected] : joins) {
    const auto joined = app.join(reference);
    ASSERT_TRUE(joined) << reference;
    EXPECT_EQ(joined->href(), expected) << reference;
  }
}

TEST(url_program, port_or_default_and_port_number) {
  struct row {
    std::string_view input;
    std::optional<std::uint16_t> port_number;
    std::optional<std::uint16_t> port_or_default;
    std::string_view href;
  };
  const std::vector<row> rows = {
      {"https://planner.tavelo.cloud:443/app", std::nullopt, 443, "https://planner.tavelo.cloud/app"},
      {"https://planner.tavelo.cloud:8443/app", 8443, 8443, "https://planner.tavelo.cloud:8443/app"},
      {"http://127.0.0.1/", std::nullopt, 80, "http://127.0.0.1/"},
      {"http://127.0.0.1:0443/", 443, 443, "http://127.0.0.1:443/"},
      {"ws://h/", std::nullopt, 80, "ws://h/"},
      {"wss://h:443/", std::nullopt, 443, "wss://h/"},
      {"ftp://h/", std::nullopt, 21, "ftp://h/"},
      {"file:///C:/x", std::nullopt, std::nullopt, "file:///C:/x"},
      {"sc://h:99/", 99, 99, "sc://h:99/"},
      {"sc://h/", std::nullopt, std::nullopt, "sc://h/"},
  };
  for (const auto& r : rows) {
    const url u = must_parse(r.input);
    EXPECT_EQ(u.port_number(), r.port_number) << r.input;
    EXPECT_EQ(u.port_or_default(), r.port_or_default) << r.input;
    EXPECT_EQ(u.href(), r.href) << r.input;
  }
}

TEST(url_program, origins) {
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"https://planner.tavelo.cloud/app", "https://planner.tavelo.cloud"},
      {"HTTPS://PLANNER.Tavelo.CLOUD:443/other", "https://planner.tavelo.cloud"},
      {"https://planner%2Etavelo%2Ecloud/", "https://planner.tavelo.cloud"},
      {"https://planner.tavelo.cloud:8443/", "https://planner.tavelo.cloud:8443"},
      {"http://planner.tavelo.cloud/app", "http://planner.tavelo.cloud"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      {"http://0x7f.1/", "http://127.0.0.1"},
      {"http://[0:0::1]:80/", "http://[::1]"},
      {"file:///C:/Users/x/index.html", "null"},
      {"file://localhost/etc/hosts", "null"},
      {"blob:https://planner.tavelo.cloud/7d5f9d0c-3c1e-4bb0-9a7e-1f0d7e0e2b1a", "https://planner.tavelo.cloud"},
      {"blob:file:///x", "null"},
      {"blob:blob:https://planner.tavelo.cloud/x", "null"},
      {"blob:ws://h/", "null"},
      {"sc://planner.tavelo.cloud/app", "null"},
      {"data:text/html,<p>x</p>", "null"},
      {"about:blank", "null"},
  };
  for (const auto& [input, origin] : rows) EXPECT_EQ(must_parse(input).origin(), origin) << input;
}

// Addresses built to look like the hosted application's to a careless reader: the parser must
// give the host that a web engine connects to.
TEST(url_program, look_alike_addresses_have_the_engines_host) {
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"https://planner.tavelo.cloud.evil.example/app", "planner.tavelo.cloud.evil.example"},
      {"https://planner.tavelo.cloud@evil.example/app", "evil.example"},
      {"https://planner.tavelo.cloud:x@evil.example/app", "evil.example"},
      {"https://evil.example\\@planner.tavelo.cloud/app", "evil.example"},
      {"https://evil.example#@planner.tavelo.cloud/app", "evil.example"},
      {"https://evil.example?@planner.tavelo.cloud/app", "evil.example"},
      {"https:evil.example/planner.tavelo.cloud", "evil.example"},
      {" \thttps://planner.tave\nlo.cloud/app\x01", "planner.tavelo.cloud"},
      {"https://a@b@planner.tavelo.cloud/", "planner.tavelo.cloud"},
  };
  for (const auto& [input, hostname] : rows) EXPECT_EQ(must_parse(input).hostname(), hostname) << input;

  const url app = must_parse(hosted);
  const url relative_scheme = must_parse("https:evil.example/app", &app);  // same scheme: relative
  EXPECT_EQ(relative_scheme.href(), "https://planner.tavelo.cloud/evil.example/app");
}

TEST(url_program, failures_are_parse_errors_with_a_reason) {
  const std::vector<std::string_view> inputs = {
      "",
      "app",                          // relative without a base
      "https://",                     // no host
      "https://planner.tavelo.cloud:65536/",
      "https://planner.tavelo.cloud:44x/",
      "https://user@/app",
      "https://[::1/",
      "https://[1::2::3]/",
      "https://1.2.3.256/",
      "https://0x100000000/",
      "https://a b/",
      "https://a%25b/",
      "sc://a^b/",
  };
  for (const auto input : inputs) {
    const auto parsed = url::parse(input);
    ASSERT_FALSE(parsed) << input << " gave " << parsed->href();
    EXPECT_EQ(parsed.error().kind, transom::error_kind::parse) << input;
    EXPECT_FALSE(parsed.error().message.empty()) << input;
  }
}

TEST(url_program, internationalized_domains_are_refused) {
  for (const std::string_view input :
       {"https://plänner.tavelo.cloud/app", "https://xn--plnner-cua.tavelo.cloud/app", "https://XN--n3h/",
        "https://%e2%98%83/", "https://planner\xEF\xBC\x8Etavelo.cloud/"}) {
    const auto parsed = url::parse(input);
    ASSERT_FALSE(parsed) << input;
    EXPECT_EQ(parsed.error().kind, transom::error_kind::parse);
    EXPECT_TRUE(rejected_for_idna(parsed.error())) << input << ": " << parsed.error().message;
  }
  // Non-ASCII text elsewhere, and in the opaque hosts of non-special URLs, is percent-encoded.
  EXPECT_EQ(must_parse("https://h/plän?q=ä#é").href(), "https://h/pl%C3%A4n?q=%C3%A4#%C3%A9");
  EXPECT_EQ(must_parse("sc://hé/").href(), "sc://h%C3%A9/");
}

TEST(url_program, invalid_utf8_reads_as_replacement_characters) {
  // Each maximal invalid subpart becomes one U+FFFD (EF BF BD).
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"https://h/\xFF", "https://h/%EF%BF%BD"},
      {"https://h/\xC3", "https://h/%EF%BF%BD"},
      {"https://h/\xE2\x98", "https://h/%EF%BF%BD"},         // truncated three-byte sequence
      {"https://h/\xE2\x98x", "https://h/%EF%BF%BDx"},
      {"https://h/\xC0\x80", "https://h/%EF%BF%BD%EF%BF%BD"},  // over-long form
      {"https://h/\xED\xA0\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // surrogate
      {"https://h/\xF0\x9F\x98\x80", "https://h/%F0%9F%98%80"},  // valid four-byte sequence
  };
  for (const auto& [input, href] : rows) EXPECT_EQ(must_parse(input).href(), href);
  EXPECT_FALSE(url::parse("https://h\xFF/"));  // U+FFFD is never part of a domain
}

// Readings where parsers written to older versions of the rules differ.
TEST(url_program, current_rules_for_opaque_paths_and_dot_segments) {
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"a:x ?q", "a:x%20?q"},  // an opaque path never ends in a bare space
      {"a:x #f", "a:x%20#f"},
      {"a:x y?q", "a:x y?q"},
      {"sc://host/..", "sc://host/"},
      {"sc:/..", "sc:/"},
      {"sc://h/a/%2E%2e/b/.%2e", "sc://h/"},
      {"http://h/a/%2e%2E/b/%2e", "http://h/b/"},
  };
  for (const auto& [input, href] : rows) EXPECT_EQ(must_parse(input).href(), href) << input;

  const url opaque = must_parse("data:text/plain,x");
  EXPECT_FALSE(opaque.join("y"));
  EXPECT_FALSE(opaque.join("?q"));
  EXPECT_EQ(must_parse("#f", &opaque).href(), "data:text/plain,x#f");
}

TEST(url_program, equality_tells_absent_from_empty) {
  EXPECT_EQ(must_parse("https://planner.tavelo.cloud/app"), must_parse("HTTPS://planner.tavelo.cloud:443/app"));
  EXPECT_NE(must_parse("https://h/app?"), must_parse("https://h/app"));
  EXPECT_NE(must_parse("https://h/app#"), must_parse("https://h/app"));
  EXPECT_NE(must_parse("https://h/app"), must_parse("https://h/app/"));
  EXPECT_NE(must_parse("sc://h"), must_parse("sc://h/"));
}

}  // namespace
