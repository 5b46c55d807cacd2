// The shell's share of one refused call: decoding the posted text, the origin, the key, the
// access lookup under the lock, the gate and the answer's text, as the back end asks for it.
#include <mutex>

#include <benchmark/benchmark.h>

#include "bridge/bridge.hpp"
#include "tests/transom/bridge_support.hpp"

namespace {

namespace td = transom::detail;

void refused_call(benchmark::State& state) {
  transom::acl::authority authority({}, {});
  std::mutex lock;
  td::plugin_registry plugins;
  auto key = transom::invoke_key::generate();
  const std::string text = nlohmann::json{{"cmd", "plugin:app|transom_version"},
                                          {"payload", nullptr},
                                          {"headers", nlohmann::json::object()},
                                          {"key", bridge_test::key_text(*key)}}
                               .dump();
  td::bridge bridge({
      .key = std::move(*key),
      .origins = td::origin_policy(*transom::url::parse("https://planner.tavelo.cloud/app")),
      .transport = td::bridge_transport::webkit_message_handler,
      .authority = authority,
      .authority_lock = lock,
      .plugins = plugins,
      .app_commands = {},
  });
  const td::bridge_page page{"main", "main", "https://planner.tavelo.cloud/app"};
  for (auto _ : state) {
    auto answer = bridge.receive(page, text);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(refused_call);

}  // namespace

BENCHMARK_MAIN();
