// Cost of the delay and pitch-shift kernels per sample, in runs of 256 frames
// and of one frame (inside a group that runs frame by frame).

#include "dsp/Delay.h"
#include "dsp/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Chunk = 256;

// Seed 1 makes every run and both kernels see the same 256 samples in [-1, 1).
std::vector<float> Noise()
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> signal(Chunk);
    for (float& x : signal)
        x = uniform(generator);
    return signal;
}

void DelayKernel(benchmark::State& state)
{
    // With 256, each iteration is one call. With 1, it is 256 calls at start 0, 1, …, 255. Both
    // registered arguments divide 256.
    const int run = int(state.range(0));
    auto delay = std::make_unique<Delay>();
    const auto in = Noise();
    // The controls are constant for the whole chunk, so only the run length differs between the
    // two cases.
    const std::vector<float> mix(Chunk, 0.5f), time(Chunk, 0.25f), feedback(Chunk, 0.5f);
    std::vector<float> out(Chunk);
    for (auto _ : state) {
        for (int start = 0; start < Chunk; start += run)
            delay->Process(in.data(), mix.data(), time.data(), feedback.data(), out.data(), start, run);
        benchmark::DoNotOptimize(out.data());
    }
    // Counting 256 items per iteration makes the reported rate samples per second.
    state.SetItemsProcessed(state.iterations() * Chunk);
}
BENCHMARK(DelayKernel)->Arg(256)->Arg(1);

void PitchShiftKernel(benchmark::State& state)
{
    const int run = int(state.range(0));
    auto shifter = std::make_unique<PitchShifter>();
    const auto in = Noise();
    // Shift is fixed at 1.5 for every frame. The sample rate 48000 is passed on each call.
    const std::vector<float> shift(Chunk, 1.5f);
    std::vector<float> out(Chunk);
    for (auto _ : state) {
        for (int start = 0; start < Chunk; start += run)
            shifter->Process(in.data(), shift.data(), out.data(), start, run, 48000.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Chunk);
}
BENCHMARK(PitchShiftKernel)->Arg(256)->Arg(1);

} // namespace
