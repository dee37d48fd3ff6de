// The chain: noise x 0.5 through 500 nodes, alternately x 0.999 and + 0.0005 on settled
// constants, one voice, host blocks of 64 frames; reported per node per block.

#include "KindTestKit.h"

#include "audio2/SgOscillatorNodes.h"

#include <benchmark/benchmark.h>

namespace {

// Even steps multiply and odd steps add, so 500 gives 250 of each.
constexpr int chainNodes = 500;

void Chain(benchmark::State& state)
{
    // Only the speaker is handed to the patch. Keep holds a shared_ptr to every node made here, so
    // each one stays owned for the whole benchmark.
    std::vector<std::shared_ptr<SgNode>> keep;
    // The returned reference is to a node already pushed into keep, so it outlives the lambda's
    // local pointer.
    auto constant = [&](float value) -> SgNode::Output& {
        auto node = KindTest::Value(value);
        keep.push_back(node);
        return node->out;
    };
    auto noise = std::make_shared<SgNoiseNode>(); // white: "alpha" unconnected
    auto half = std::make_shared<SgMultNode>();
    keep.insert(keep.end(), {noise, half});
    SgNode::Connect(&noise->out, &half->a);
    SgNode::Connect(&constant(0.5f), &half->b);
    // Previous is always the chain's last output. At i = 0 it is multiplied by 0.999, at i = 1 it
    // has 0.0005 added, and so on.
    SgNode::Output* previous = &half->product;
    for (int i = 0; i < chainNodes; ++i) {
        if (i % 2 == 0) {
            auto mult = std::make_shared<SgMultNode>();
            SgNode::Connect(previous, &mult->a);
            SgNode::Connect(&constant(0.999f), &mult->b);
            previous = &mult->product;
            keep.push_back(mult);
        } else {
            auto add = std::make_shared<SgAddNode>();
            SgNode::Connect(previous, &add->a);
            SgNode::Connect(&constant(0.0005f), &add->b);
            previous = &add->sum;
            keep.push_back(add);
        }
    }
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(previous, &speaker->left);
    SgNode::Connect(previous, &speaker->right);
    SgPatch patch;
    patch.AddNode(speaker);
    patch.Compile();

    std::vector<float> output(64 * 2);
    const SgProcessInfo block{.frames = 64, .sampleRate = 48000, .output = output.data(), .outputChannels = 2};
    // One untimed Process first keeps first-block work out of the measurement.
    patch.Process(block);
    for (auto _ : state) {
        patch.Process(block);
        benchmark::DoNotOptimize(output.data());
    }
    // A value of 500 with a rate counter inverted gives time per node: 50 µs per block reports 100
    // ns.
    state.counters["per_node"] =
        benchmark::Counter(chainNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Chain);

} // namespace
