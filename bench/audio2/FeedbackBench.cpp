// The feedback loop of FeedbackLoop.h as a resonator with r = 0.999 at 440 Hz; x = noise
// x 0.01 and the output x 0.01 run block-wise around its eight per-sample nodes.

#include "FeedbackLoop.h"

#include "audio2/SgKernelChoice.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

void FeedbackLoop(benchmark::State& state)
{
    constexpr uint64_t rate = 48000, block = 64;
    const double r = 0.999, w = 2.0 * std::numbers::pi * 440.0 / double(rate);

    auto noise = std::make_shared<SgNoiseNode>(); // white: "alpha" unconnected
    auto inputLevel = KindTest::Value(0.01f);
    auto x = std::make_shared<SgMultNode>();
    SgNode::Connect(&noise->out, &x->a);
    SgNode::Connect(&inputLevel->out, &x->b);
    Feedback::Resonator resonator(x->product, float(2.0 * r * std::cos(w)), float(r * r));
    auto outputLevel = KindTest::Value(0.01f);
    auto y = std::make_shared<SgMultNode>();
    SgNode::Connect(&resonator.Out(), &y->a);
    SgNode::Connect(&outputLevel->out, &y->b);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&y->product, &speaker->left);
    SgNode::Connect(&y->product, &speaker->right);

    SgPatch patch;
    patch.AddNode(speaker);
    patch.Compile();
    std::vector<float> output(2 * block);
    const SgProcessInfo info{.frames = block, .sampleRate = rate, .output = output.data(), .outputChannels = 2};
    patch.Process(info);
    for (auto _ : state) {
        patch.Process(info);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(block) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Per-sample group: read 1, read 2, two multiplies, subtract, add, write 1, write 2; all
    // run as one record of frame operations unless the portable kernels are forced.
    state.counters["loop nodes"] = 8;
    state.counters["loop records"] = SgUseFrameKernels() ? 1 : 8;
}
BENCHMARK(FeedbackLoop);

// What the loop is measured against: the same eight steps per sample as plain functions
// through an array of pointers, each reading and writing its operands in memory.
struct PlainLoop {
    float slot1 = 0, slot2 = 0, y1 = 0, y2 = 0, p1 = 0, p2 = 0, d = 0, sum = 0;
    float a1 = 0, a2 = 0;
    const float* x = nullptr;
    size_t n = 0;
};
using PlainStep = void (*)(PlainLoop&);
__attribute__((noinline)) void Read1(PlainLoop& l) { l.y1 = l.slot1; }
__attribute__((noinline)) void Read2(PlainLoop& l) { l.y2 = l.slot2; }
__attribute__((noinline)) void Mult1(PlainLoop& l) { l.p1 = l.a1 * l.y1; }
__attribute__((noinline)) void Mult2(PlainLoop& l) { l.p2 = l.a2 * l.y2; }
__attribute__((noinline)) void Subtract(PlainLoop& l) { l.d = l.p1 - l.p2; }
__attribute__((noinline)) void AddInput(PlainLoop& l) { l.sum = l.x[l.n] + l.d; }
__attribute__((noinline)) void Write1(PlainLoop& l) { l.slot1 = l.sum; }
__attribute__((noinline)) void Write2(PlainLoop& l) { l.slot2 = l.y1; }

void FeedbackFunctionPointers(benchmark::State& state)
{
    constexpr size_t block = 64;
    std::vector<float> x(block, 0.001f);
    PlainLoop loop;
    loop.a1 = 1.99f;
    loop.a2 = 0.998f;
    loop.x = x.data();
    std::vector<PlainStep> steps{&Read1, &Read2, &Mult1, &Mult2, &Subtract, &AddInput, &Write1, &Write2};
    benchmark::DoNotOptimize(steps.data());
    for (auto _ : state) {
        for (loop.n = 0; loop.n < block; ++loop.n)
            for (PlainStep step : steps)
                step(loop);
        benchmark::DoNotOptimize(loop.sum);
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(block) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FeedbackFunctionPointers);

} // namespace
