// Ten arithmetic operations on one variable and constants: as one expression
// node, and as a chain of ten arithmetic nodes on settled constants. Each over
// 256-frame runs, and at one frame per run (inside a loop closed by a unit
// delay, which the engine runs sample by sample). Figures are ns per sample.
// And the parse of a text the grammar refuses, against its length.

#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgPatch.h"
#include "expr/ExprTree.h"
#include "expr/SgExprNode.h"

#include <benchmark/benchmark.h>


namespace {

constexpr uint64_t kRate = 48000;
constexpr uint64_t kFrames = 256;

struct Step {
    char op;
    float value;
};
// + - * / only.
const Step kSteps[10] = {{'*', 0.9f}, {'+', 0.1f}, {'-', 0.2f}, {'*', 1.1f}, {'/', 0.9f},
                         {'+', 0.3f}, {'-', 0.05f}, {'*', 0.8f}, {'/', 1.2f}, {'+', 0.01f}};

std::string ExpressionText()
{
    std::string text = "x";
    for (const Step& step : kSteps)
        text = "(" + text + std::string(1, step.op) + std::to_string(step.value) + ")";
    return text;
}

// Wires `x` through the computation and returns its result.
struct Computation {
    std::vector<std::shared_ptr<SgNode>> nodes;

    SgNode::Output* Expression(SgNode::Output* x)
    {
        auto parser = std::make_shared<ExprParser>();
        parser->Parse(ExpressionText());
        auto node = std::make_shared<SgExprNode>();
        node->SetParser(parser);
        SgNode::Connect(x, node->FindInput("x"));
        nodes.push_back(node);
        return &node->out;
    }

    // Each node reads the previous result and a settled constant.
    template <typename Kind>
    SgNode::Output* Link(SgNode::Output* x, float value)
    {
        auto constant = KindTest::Value(value);
        auto node = std::make_shared<Kind>();
        SgNode::Connect(x, &node->a);
        SgNode::Connect(&constant->out, &node->b);
        nodes.push_back(constant);
        nodes.push_back(node);
        return node->GetOutputs()[0];
    }

    SgNode::Output* Chain(SgNode::Output* x)
    {
        for (const Step& step : kSteps) {
            switch (step.op) {
            case '+': x = Link<SgAddNode>(x, step.value); break;
            case '-': x = Link<SgSubNode>(x, step.value); break;
            case '*': x = Link<SgMultNode>(x, step.value); break;
            default: x = Link<SgDivNode>(x, step.value); break;
            }
        }
        return x;
    }

    SgNode::Output* Build(bool expression, SgNode::Output* x) { return expression ? Expression(x) : Chain(x); }
};

void Run(benchmark::State& state, SgPatch& patch)
{
    std::vector<float> output(kFrames);
    const SgProcessInfo block{.frames = kFrames, .sampleRate = kRate, .output = output.data(), .outputChannels = 1};
    patch.Process(block);
    for (auto _ : state) {
        patch.Process(block);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(kFrames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A live input (one record per run) through the computation into a speaker.
void WholeRuns(benchmark::State& state, bool expression)
{
    SgPatch patch;
    Computation computation;
    auto x = KindTest::Constant({0.3f});
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(computation.Build(expression, &x->out), &speaker->left);
    patch.AddNode(speaker);
    patch.Compile();
    Run(state, patch);
}

// The computation's result fed back to its input through a unit delay: the
// loop runs one frame per run.
void OneFramePerRun(benchmark::State& state, bool expression)
{
    SgPatch patch;
    Computation computation;
    Feedback::UnitDelay delay;
    SgNode::Output* result = computation.Build(expression, &delay.read->out);
    SgNode::Connect(result, &delay.write->in);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(result, &speaker->left);
    patch.AddNode(speaker);
    patch.AddNode(delay.write);
    patch.Compile();
    Run(state, patch);
}

void ExpressionWholeRuns(benchmark::State& state) { WholeRuns(state, true); }
void ChainWholeRuns(benchmark::State& state) { WholeRuns(state, false); }
void ExpressionOneFramePerRun(benchmark::State& state) { OneFramePerRun(state, true); }
void ChainOneFramePerRun(benchmark::State& state) { OneFramePerRun(state, false); }

// The grammar over "a ? b :c ? dea" n times, which is refused at its end after
// every conditional in it failed to find its ":". On this thread, without the
// large-stack thread that ExprParser::Parse starts for such deep text.
void ParseRefusedConditionals(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "a ? b :c ? dea";
    for (auto _ : state) {
        ExprTree::expression_ast root;
        size_t stop = 0;
        benchmark::DoNotOptimize(ExprTree::ParseText(text, root, stop));
    }
    state.counters["bytes"] = double(text.size());
}

BENCHMARK(ExpressionWholeRuns);
BENCHMARK(ChainWholeRuns);
BENCHMARK(ExpressionOneFramePerRun);
BENCHMARK(ChainOneFramePerRun);
BENCHMARK(ParseRefusedConditionals)->Arg(10)->Arg(20)->Arg(26)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace
