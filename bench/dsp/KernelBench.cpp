// Cost of the delay, pitch-shift and reverb kernels.

#include "audio2/SgDenormalGuard.h"
#include "dsp/Delay.h"
#include "dsp/PitchShifter.h"
#include "dsp/Reverb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Chunk = 256;

std::vector<float> Noise()
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> signal(Chunk);
    for (float& x : signal)
        x = uniform(generator);
    return signal;
}

// Per sample, in runs of 256 frames and of one frame (inside a group that runs
// frame by frame).
void DelayKernel(benchmark::State& state)
{
    const int run = int(state.range(0));
    auto delay = std::make_unique<Delay>();
    const auto in = Noise();
    const std::vector<float> mix(Chunk, 0.5f), time(Chunk, 0.25f), feedback(Chunk, 0.5f);
    std::vector<float> out(Chunk);
    for (auto _ : state) {
        for (int start = 0; start < Chunk; start += run)
            delay->Process(in.data(), mix.data(), time.data(), feedback.data(), out.data(), start, run);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Chunk);
}
BENCHMARK(DelayKernel)->Arg(256)->Arg(1);

void PitchShiftKernel(benchmark::State& state)
{
    const int run = int(state.range(0));
    auto shifter = std::make_unique<PitchShifter>();
    const auto in = Noise();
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

// One voice's reverb per 256-frame block, fed one impulse and then silence, with
// flush-to-zero on (as Process runs it) or off. The tail (T60 1 s) is first run
// for 100 s, to just above the smallest normal double; the 2,000 timed blocks
// (11.6 s) then cover its fall through the subnormal range.
void ReverbTail(benchmark::State& state)
{
    std::unique_ptr<SgDenormalGuard> denormals;
    if (state.range(0))
        denormals = std::make_unique<SgDenormalGuard>();
    auto reverb = std::make_unique<Reverb>();
    std::vector<float> in(Chunk), left(Chunk), right(Chunk);
    const std::vector<float> mix(Chunk, 1.0f), decay(Chunk, 1.0f);
    in[0] = 1.0f;
    reverb->Process(in.data(), mix.data(), decay.data(), left.data(), right.data(), 0, Chunk);
    in[0] = 0.0f;
    for (int block = 0; block < 100 * 44100 / Chunk; ++block)
        reverb->Process(in.data(), mix.data(), decay.data(), left.data(), right.data(), 0, Chunk);
    for (auto _ : state) {
        reverb->Process(in.data(), mix.data(), decay.data(), left.data(), right.data(), 0, Chunk);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(ReverbTail)->ArgName("FlushToZero")->Arg(1)->Arg(0)->Iterations(2000)->Repetitions(3);

} // namespace
