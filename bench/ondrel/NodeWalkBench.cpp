// Walking a patch's nodes against walking a vector of the same pointers, and a walk after
// each change of one node, as a frame after an edit makes it.

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void AddNodes(OndrelPatch& patch, int64_t count)
{
    StateManager::NoRecording building(patch.GetEditor()->GetStateManager());
    for (int64_t i = 0; i < count; ++i)
        patch.CreateNode("Constant", NewUUID());
}

void PerNode(benchmark::State& state)
{
    state.counters["per node"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WalkNodes(benchmark::State& state)
{
    OndrelEditor editor;
    OndrelPatch& patch = *editor.GetRootPatch();
    AddNodes(patch, state.range(0));
    for (auto _ : state)
        for (OndrelNode* node : patch.GetNodes())
            benchmark::DoNotOptimize(node);
    PerNode(state);
}

void WalkVector(benchmark::State& state)
{
    OndrelEditor editor;
    OndrelPatch& patch = *editor.GetRootPatch();
    AddNodes(patch, state.range(0));
    const std::vector<OndrelNode*> nodes = patch.GetNodes();
    for (auto _ : state)
        for (OndrelNode* node : nodes)
            benchmark::DoNotOptimize(node);
    PerNode(state);
}

// The first node taken away and a new one added last, then a walk.
void ChangeAndWalk(benchmark::State& state)
{
    OndrelEditor editor;
    OndrelPatch& patch = *editor.GetRootPatch();
    AddNodes(patch, state.range(0));
    StateManager::NoRecording changing(editor.GetStateManager());
    for (auto _ : state) {
        patch.Remove(patch.GetNodes()[0]);
        patch.CreateNode("Constant", NewUUID());
        for (OndrelNode* node : patch.GetNodes())
            benchmark::DoNotOptimize(node);
    }
    PerNode(state);
}

} // namespace

BENCHMARK(WalkNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkVector)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangeAndWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
