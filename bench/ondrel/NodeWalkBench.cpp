// Walking a patch's nodes against walking a vector of the same pointers, and a walk after
// each change of one node, as a frame after an edit makes it.

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A patch of N Constant nodes, made with recording off.
struct NodesPatch {
    explicit NodesPatch(int64_t count)
    {
        StateManager::NoRecording building(editor.GetStateManager());
        for (int64_t i = 0; i < count; ++i)
            patch.CreateNode("Constant", NewUUID());
    }
    OndrelEditor editor;
    OndrelPatch& patch = *editor.GetRootPatch();
};

template <typename Nodes>
void WalkOnce(const Nodes& nodes)
{
    for (OndrelNode* node : nodes)
        benchmark::DoNotOptimize(node);
}

void PerNode(benchmark::State& state)
{
    state.counters["per node"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WalkNodes(benchmark::State& state)
{
    NodesPatch nodes(state.range(0));
    for (auto _ : state)
        WalkOnce(nodes.patch.GetNodes());
    PerNode(state);
}

void WalkVector(benchmark::State& state)
{
    NodesPatch nodes(state.range(0));
    const std::vector<OndrelNode*> copy = nodes.patch.GetNodes();
    for (auto _ : state)
        WalkOnce(copy);
    PerNode(state);
}

// The first node taken away and a new one added last, then a walk.
void ChangeAndWalk(benchmark::State& state)
{
    NodesPatch nodes(state.range(0));
    OndrelPatch& patch = nodes.patch;
    StateManager::NoRecording changing(nodes.editor.GetStateManager());
    for (auto _ : state) {
        patch.Remove(patch.GetNodes()[0]);
        patch.CreateNode("Constant", NewUUID());
        WalkOnce(patch.GetNodes());
    }
    PerNode(state);
}

} // namespace

BENCHMARK(WalkNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkVector)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangeAndWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
