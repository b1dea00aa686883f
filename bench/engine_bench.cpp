/*
 * Times raising one event with ten subscribed lambdas, each adding the passed value to the same
 * captured sum.
 */
#include <benchmark/benchmark.h>

#include "engine/events/Event.h"

namespace {

void BM_EventRaiseTenListeners(benchmark::State& state) {
    engine::Event<int> e;
    int sink = 0;
    for (int i = 0; i < 10; ++i) e.Subscribe([&sink](int v) { sink += v; });
    for (auto _ : state) {
        e.Invoke(1);
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_EventRaiseTenListeners);

} // namespace
