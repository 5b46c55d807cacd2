// The shell's share of one refused call: decoding the posted text, the origin, the key, the
// access lookup under the lock, the gate and the answer's text, as the back end asks for it.
#include <benchmark/benchmark.h>

#include "tests/transom/bridge_support.hpp"

namespace {

void refused_call(benchmark::State& state) {
  bridge_test::bridge_under_test bridge({.log = bridge_test::bridge_options::lines::standard_error});
  const std::string text = nlohmann::json{{"cmd", "plugin:app|transom_version"},
                                          {"payload", nullptr},
                                          {"headers", nlohmann::json::object()},
                                          {"key", bridge.key_text}}
                               .dump();
  for (auto _ : state) {
    auto answer = bridge.receive(bridge_test::hosted_address, text);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(refused_call);

}  // namespace

BENCHMARK_MAIN();
