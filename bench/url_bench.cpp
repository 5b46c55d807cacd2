// Parsing and joining representative addresses with transom::url, beside libcurl's URL API on
// the same inputs in the same run.
//
// transom::url::parse always builds the serialization, so the fair curl counterpart of
// "parse" is curl_url_set followed by curl_url_get(CURLUPART_URL); curl_url_set alone is
// measured too.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "transom/url.hpp"

namespace {

// Absolute addresses: the program's own, and inputs of the URL Standard's conformance data.
const std::vector<std::string> absolute_inputs = {
    "https://planner.tavelo.cloud/app",
    "https://planner.tavelo.cloud/index.html",
    "http://127.0.0.1:8080/app?x=1",
    "http://user:pass@foo:21/bar;par?b#c",
    "http://example.com/foo/%2e%2",
    "http://example.com/foo/bar/../ton/../../a",
    "http://www.google.com/foo?bar=baz#",
    "http://[2001::1]:80",
    "http://[::127.0.0.1]",
    "http://192.168.0.1/",
    "http://f:21/ b ? d # e ",
    "https://test:@test",
    "file:///C:/a/b",
    "file://localhost/etc/hosts",
    "ws://example.com:80/path",
    "wss://example.com/socket?token=abc",
    "ftp://ftp.example.com/pub/file.txt",
    "http://example.com/foo?bar=baz#frag",
    "https://www.example.com:8443/a/b/c/d/e/f/g/h.html?q=1&r=2#section-3",
    "http://GOOgoo.com",
};

// Relative references joined onto the hosted address, and conformance-data references.
const std::string join_base = "https://planner.tavelo.cloud/app";
const std::vector<std::string> references = {
    "other.html",
    "./index.html",
    "/index.html",
    "index.html",
    "sub/page.html?x=1#top",
    "../../up.html",
    "?q=1",
    "#frag",
    "//other.example/x",
    "/foo/../bar",
    "a/./b/../c",
    "http://example.com/././foo",
    "test.html?x#y",
    "/%2e%2e/x",
    "..",
};

void report_rejects() {
  int transom_rejects = 0;
  int curl_rejects = 0;
  for (const auto& input : absolute_inputs) {
    if (!transom::url::parse(input)) ++transom_rejects;
    CURLU* handle = curl_url();
    if (curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
      ++curl_rejects;
      std::fprintf(stderr, "curl rejects \"%s\"\n", input.c_str());
    }
    curl_url_cleanup(handle);
  }
  std::fprintf(stderr, "absolute inputs: %zu (transom rejects %d, curl rejects %d); references: %zu\n",
               absolute_inputs.size(), transom_rejects, curl_rejects, references.size());
}

void transom_parse(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& input : absolute_inputs) {
      auto parsed = transom::url::parse(input);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * absolute_inputs.size()));
}

void curl_parse(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& input : absolute_inputs) {
      CURLU* handle = curl_url();
      benchmark::DoNotOptimize(curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME));
      curl_url_cleanup(handle);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * absolute_inputs.size()));
}

void curl_parse_and_serialize(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& input : absolute_inputs) {
      CURLU* handle = curl_url();
      if (curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) curl_free(text);
      }
      curl_url_cleanup(handle);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * absolute_inputs.size()));
}

void transom_join(benchmark::State& state) {
  const auto base = transom::url::parse(join_base);
  if (!base) {
    state.SkipWithError("base does not parse");
    return;
  }
  for (auto _ : state) {
    for (const auto& reference : references) {
      auto joined = base->join(reference);
      benchmark::DoNotOptimize(joined);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * references.size()));
}

void curl_join(benchmark::State& state) {
  CURLU* base = curl_url();
  if (curl_url_set(base, CURLUPART_URL, join_base.c_str(), 0) != CURLUE_OK) {
    state.SkipWithError("base does not parse");
    curl_url_cleanup(base);
    return;
  }
  for (auto _ : state) {
    for (const auto& reference : references) {
      // Setting a URL on a handle that holds one resolves it as a reference against it.
      CURLU* handle = curl_url_dup(base);
      if (curl_url_set(handle, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) curl_free(text);
      }
      curl_url_cleanup(handle);
    }
  }
  curl_url_cleanup(base);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * references.size()));
}

BENCHMARK(transom_parse);
BENCHMARK(curl_parse);
BENCHMARK(curl_parse_and_serialize);
BENCHMARK(transom_join);
BENCHMARK(curl_join);

}  // namespace

int main(int argc, char** argv) {
  report_rejects();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
