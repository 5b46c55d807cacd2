// How long building the application context takes, as the context thread does it.
#include <benchmark/benchmark.h>

#include "context/context.hpp"
#include "lib.hpp"

static void build_application_context(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<transom::context> place;
    tavelo::build_application_context(place, tavelo::make_asset_set());
    benchmark::DoNotOptimize(place);
  }
}
BENCHMARK(build_application_context);

BENCHMARK_MAIN();
