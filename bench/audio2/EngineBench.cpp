#include "KindTestKit.h"
#include "StandInKinds.h"

#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint64_t rate = 48000;
constexpr int walkRecords = 1000;

// The walk: 1,000 records with empty kernels over one 256-frame chunk, through Process.
void WalkProcess(benchmark::State& state)
{
    SgPatch patch;
    for (int i = 0; i < walkRecords; ++i)
        patch.AddNode(std::make_shared<StandIn::Empty>());
    patch.Compile();
    const SgProcessInfo block{.frames = 256, .sampleRate = rate};
    patch.Process(block);
    for (auto _ : state)
        patch.Process(block);
    state.counters["per_record"] =
        benchmark::Counter(walkRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(WalkProcess);

// The same records walked directly, without Process around them.
void WalkProgram(benchmark::State& state)
{
    struct Empty {
        void Run(const SgProcessInfo&) const {}
    };
    SgProgram program;
    for (int i = 0; i < walkRecords; ++i)
        program.Append(nullptr, Empty{});
    program.AppendClose();
    const SgProcessInfo chunk{.frames = 256, .sampleRate = rate};
    for (auto _ : state)
        program.Run(chunk);
    state.counters["per_record"] =
        benchmark::Counter(walkRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(WalkProgram);

// What the walk is measured against: a plain loop calling 1,000 functions through an array.
using PlainFunction = void (*)(const SgProcessInfo&);
__attribute__((noinline)) void EmptyA(const SgProcessInfo&) { benchmark::ClobberMemory(); }
__attribute__((noinline)) void EmptyB(const SgProcessInfo&) { benchmark::ClobberMemory(); }

void WalkFunctionPointers(benchmark::State& state)
{
    std::vector<PlainFunction> functions(walkRecords);
    for (size_t i = 0; i < functions.size(); ++i)
        functions[i] = i % 2 ? &EmptyA : &EmptyB;
    benchmark::DoNotOptimize(functions.data());
    const SgProcessInfo chunk{.frames = 256, .sampleRate = rate};
    for (auto _ : state)
        for (PlainFunction function : functions)
            function(chunk);
    state.counters["per_record"] =
        benchmark::Counter(walkRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(WalkFunctionPointers);

// Compiling a chain of arithmetic nodes on settled constants: args are the node count and
// the voices the chain carries.
void CompileChain(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int voices = int(state.range(1));
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    auto head = KindTest::Constant(std::vector<float>(size_t(voices), 0.5f));
    keep.push_back(head);
    SgNode::Output* previous = &head->out;
    for (int i = 0; i < count; ++i) {
        auto constant = KindTest::Value(i % 2 ? 0.0005f : 0.999f);
        keep.push_back(constant);
        if (i % 2) {
            auto add = std::make_shared<SgAddNode>();
            SgNode::Connect(previous, &add->a);
            SgNode::Connect(&constant->out, &add->b);
            previous = &add->sum;
            keep.push_back(add);
        } else {
            auto mult = std::make_shared<SgMultNode>();
            SgNode::Connect(previous, &mult->a);
            SgNode::Connect(&constant->out, &mult->b);
            previous = &mult->product;
            keep.push_back(mult);
        }
    }
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(previous, &tap->in);
    patch.AddNode(tap);
    patch.Compile(); // buffers and voice states exist from here on, as in a running patch
    for (auto _ : state)
        patch.Compile(); // each compile also frees the unadopted one before it
    state.counters["nodes"] = double(keep.size() + 1);
}
BENCHMARK(CompileChain)->ArgsProduct({{50, 500, 2000}, {1, 16}})->Unit(benchmark::kMillisecond);

} // namespace
