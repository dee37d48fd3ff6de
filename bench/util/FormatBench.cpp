#include "util/Format.h"

#include <benchmark/benchmark.h>

// The cost of one warning line's text, as the engine's and editor's log lines build it.
static void FormatWarning(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Format("Warning: bad output index: %. (% outputs)", 7, 3));
}
BENCHMARK(FormatWarning);
