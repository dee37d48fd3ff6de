/*
 * Tests SgExprNode, which compiles a parsed expression into a patch program, by building small
 * patches and reading back what a tap records. The helpers parse text, wrap the parser in a node
 * and list the node's inputs. FrameCount supplies a signal that changes in every frame. Rig
 * compiles a patch around a tap, so a test only needs to call Process and Values. The tests check
 * that inputs follow the variables, that constants become start-up actions, that voices and block
 * splits leave samples unchanged, that processing allocates nothing, and that an expression
 * matches a chain of arithmetic nodes bit for bit.
 */
#include "AllocationCounter.h"
#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgDenormalGuard.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgPatch.h"
#include "audio2/SgProgram.h"
#include "expr/SgExprNode.h"
#include "util/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>


namespace {

constexpr uint64_t kRate = 48000;

// Fields not named here take their default initializers.
SgProcessInfo Block(uint64_t frames)
{
    return SgProcessInfo{.frames = frames, .sampleRate = kRate};
}

// A failed parse is not reported here, so tests look at the node's inputs or output to see the
// outcome.
std::shared_ptr<ExprParser> Parsed(const std::string& text)
{
    auto parser = std::make_shared<ExprParser>();
    parser->Parse(text);
    return parser;
}

// The node takes its inputs from the parser, as InputsFollowTheVariables checks.
std::shared_ptr<SgExprNode> ExprNode(const std::string& text)
{
    auto node = std::make_shared<SgExprNode>();
    node->SetParser(Parsed(text));
    return node;
}

// Names come in GetInputs order, which the tests expect to be the order in which variables first
// appear.
std::vector<std::string> InputNames(const SgNode& node)
{
    std::vector<std::string> names;
    for (const SgNode::Input* input : node.GetInputs())
        names.push_back(input->name);
    return names;
}

// The running frame count since the engine started: a signal that differs in every frame.
class FrameCount : public SgNode {
public:
    // Each compiled voice gets one kernel that writes the engine's frame position plus the offset
    // within the block, so every sample equals its absolute frame index whatever the block split.
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            // Points into the voice's output buffer and is taken once, at compile time.
            float* out;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t k = 0; k < info.frames; ++k)
                    out[info.start + k] = float(info.framePosition + k);
            }
        };
        program.Append(this, Kernel{out.GetData(voice)});
    }

    Output out{this, "out"};
};

// A patch whose tap records what the node computes.
struct Rig {
    // Declared before tap, so the patch is constructed before the initializer list passes it to
    // TapOn.
    SgPatch patch;
    std::shared_ptr<SgTapNode> tap;
    // One buffer per voice that keeps everything read so far, so Values returns the whole history
    // and not just the last block, as the {4, 4, 4, 0, 0} in InputsFollowTheVariables shows.
    std::vector<std::vector<float>> received;

    explicit Rig(SgNode::Output& result)
        : tap(KindTest::TapOn(patch, result))
    {
        // Compiled once here, so a test that changes the graph afterwards must call patch.Compile
        // again.
        patch.Compile();
    }

    // Everything the tap has received for a voice so far.
    std::vector<float> Values(int voice = 0)
    {
        // Grows the list and never shrinks it, so any voice can be read; asking for voice 3 on an
        // empty list creates four buffers.
        received.resize(std::max(received.size(), size_t(voice) + 1));
        tap->Read(voice, received[size_t(voice)]);
        return received[size_t(voice)];
    }
};

} // namespace

TEST(SgExprNode, ConstantExpressionIsAStartUpAction)
{
    auto node = ExprNode("1+1");
    EXPECT_TRUE(node->GetInputs().empty());
    SgProgram program;
    node->Compile(program);
    // A constant expression adds no per-block record, and its value appears only once the start-up
    // actions run.
    EXPECT_EQ(program.GetRecordCount(), 0u);
    program.RunStartup();
    // The whole buffer is filled, not just the first frame, so a block of any length reads the
    // constant.
    for (int i = 0; i < SgBufferSize; ++i)
        ASSERT_EQ(node->out.GetData(0)[i], 2.0f) << i;

    auto other = ExprNode("sin(pi/2)+1");
    // In a compiled patch the start-up action runs by the first Process, giving sin(pi/2)+1 = 2
    // for the single frame.
    Rig rig(other->out);
    rig.patch.Process(Block(1));
    EXPECT_EQ(rig.Values(), std::vector<float>{2.0f});
}

TEST(SgExprNode, InputsFollowTheVariables)
{
    auto node = ExprNode("x+x");
    ASSERT_EQ(InputNames(*node), std::vector<std::string>{"x"});
    auto two = KindTest::Value(2.0f);
    SgNode::Connect(&two->out, node->FindInput("x"));
    Rig rig(node->out);
    // With x connected to the constant 2, each of the three frames gives 2 + 2 = 4.
    rig.patch.Process(Block(3));
    EXPECT_EQ(rig.Values(), (std::vector<float>{4, 4, 4}));

    // Replacing the parser rebuilds the inputs, in the order in which variables first appear.
    node->SetParser(Parsed("b*a + a"));
    EXPECT_EQ(InputNames(*node), (std::vector<std::string>{"b", "a"}));
    node->SetParser(Parsed("a*2"));
    EXPECT_EQ(InputNames(*node), std::vector<std::string>{"a"});
    // The rebuilt input is a new one, so the earlier connection to x does not carry over.
    EXPECT_FALSE(node->GetInputs()[0]->IsConnected());

    // A failed parse leaves no inputs, and the node outputs zeros.
    node->SetParser(Parsed("a +"));
    EXPECT_TRUE(node->GetInputs().empty());
    // The rig compiles again to take in the failed expression, and its two frames of zeros follow
    // the first block's three fours.
    rig.patch.Compile();
    rig.patch.Process(Block(2));
    EXPECT_EQ(rig.Values(), (std::vector<float>{4, 4, 4, 0, 0}));
}

TEST(SgExprNode, WithoutAParserNothingIsCompiled)
{
    SgExprNode node;
    SgProgram program;
    node.Compile(program);
    // Neither the audio-rate nor the control-rate path adds a record, and the output stays zero
    // after start-up.
    node.CompileControl(program);
    EXPECT_EQ(program.GetRecordCount(), 0u);
    program.RunStartup();
    EXPECT_EQ(node.out.GetData(0)[0], 0.0f);
}

TEST(SgExprNode, Voices)
{
    // A one-voice constant read by a four-voice consumer gives it on every voice.
    auto constant = ExprNode("3");
    auto voices = KindTest::Constant(std::vector<float>{1, 2, 3, 4});
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&voices->out, &add->a);
    SgNode::Connect(&constant->out, &add->b);
    // The one-voice constant reaches each of the four voices, so voice v gets (v + 1) + 3.
    Rig sum(add->sum);
    sum.patch.Process(Block(1));
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(sum.Values(v), std::vector<float>{float(v + 1) + 3}) << v;

    // A four-voice source: four records sharing one parser, each on its own voice.
    auto node = ExprNode("x * 10");
    SgNode::Connect(&voices->out, node->FindInput("x"));
    Rig rig(node->out);
    rig.patch.Process(Block(2));
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(rig.Values(v), std::vector<float>(2, float(v + 1) * 10)) << v;
    // Compiling the node on its own shows one record for each voice of its source.
    SgProgram program;
    node->Compile(program);
    EXPECT_EQ(program.GetRecordCount(), 4u);
}

TEST(SgExprNode, SameSamplesWhateverTheBlockSplit)
{
    const std::string text = "sin(x * 0.01) * x - floor(x / 7) + (x > 500 ? 1 : -1)";
    // Builds fresh nodes for each render and runs the same 1024 frames, split into the given
    // blocks.
    auto render = [&](const std::vector<uint64_t>& blocks) {
        auto count = std::make_shared<FrameCount>();
        auto node = ExprNode(text);
        SgNode::Connect(&count->out, node->FindInput("x"));
        Rig rig(node->out);
        for (uint64_t frames : blocks)
            rig.patch.Process(Block(frames));
        return rig.Values();
    };
    const std::vector<float> whole = render({1024});
    ASSERT_EQ(whole.size(), 1024u);
    // Even splits, odd sizes and a split that lands after x = 500 must all give identical samples.
    EXPECT_EQ(render({256, 256, 256, 256}), whole);
    EXPECT_EQ(render({1, 255, 257, 511}), whole);
    EXPECT_EQ(render({600, 424}), whole);

    // Against the formula, under the engine's flush-to-zero mode.
    SgDenormalGuard denormals;
    for (size_t i = 0; i < whole.size(); ++i) {
        const float x = float(i);
        // Uses the same float operations in the same order as the expression text, because
        // ASSERT_EQ demands exact equality and not closeness.
        const float expected = std::sin(x * 0.01f) * x - std::floor(x / 7) + (x > 500 ? 1.0f : -1.0f);
        ASSERT_EQ(whole[i], expected) << i;
    }
}

TEST(SgExprNode, ProcessAllocatesNothing)
{
    auto count = std::make_shared<FrameCount>();
    auto node = ExprNode("clamp(x / 100, 0, 1) * mix(0.5, x, 2)");
    auto constant = ExprNode("pi * 2");
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&count->out, node->FindInput("x"));
    SgNode::Connect(&node->out, &add->a);
    SgNode::Connect(&constant->out, &add->b);
    Rig rig(add->sum);
    rig.patch.Process(Block(1)); // adopts the program
    {
        CountAllocations allocations;
        // Block sizes of 256, 1, 300 and 17 frames cover full, single-frame and uneven runs.
        for (uint64_t frames : {256, 1, 300, 17})
            rig.patch.Process(Block(frames));
        EXPECT_EQ(allocations.Count(), 0);
    }
    // Adoption of a new program (and its start-up actions) allocates nothing either.
    rig.patch.Compile();
    {
        CountAllocations allocations;
        rig.patch.Process(Block(64));
        EXPECT_EQ(allocations.Count(), 0);
    }
}

TEST(SgExprNode, ControlRateCompileComputesFourFrames)
{
    auto node = ExprNode("x * 2 + y");
    auto x = std::make_shared<FrameCount>();
    auto y = KindTest::Value(0.5f);
    SgNode::Connect(&x->out, node->FindInput("x"));
    SgNode::Connect(&y->out, node->FindInput("y"));

    SgProgram program;
    // Built by hand instead of through SgPatch: FrameCount's record fills x before the
    // control-rate records read it.
    x->CompileVoice(program, 0);
    node->CompileControl(program);
    program.AppendClose();
    program.Run(Block(64));
    const float* out = node->out.GetData(0);
    // With x = 0, 1, 2, 3 and y = 0.5, the first four frames give 0.5, 2.5, 4.5 and 6.5 even
    // though the block has 64 frames.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 2.5f);
    EXPECT_EQ(out[2], 4.5f);
    EXPECT_EQ(out[3], 6.5f);
    EXPECT_EQ(out[4], 0.0f); // the lanes cover the first four frames only
}

namespace {

// Noise through ten operations on constants, as one expression or as a chain of arithmetic
// nodes on settled constants; with `loop`, the result is fed back through a unit delay and
// added to the noise, so everything runs one frame at a time.
std::vector<float> RenderArithmetic(bool expression, bool loop, const std::vector<uint64_t>& blocks)
{
    struct Step {
        char op;
        float value;
    };
    // In the expression these nest as ((x * 0.9) + 0.1) and so on outward, so each operation
    // applies in the same order as along the node chain.
    const Step steps[] = {{'*', 0.9f}, {'+', 0.1f}, {'-', 0.2f}, {'*', 1.1f}, {'/', 0.9f},
                          {'+', 0.3f}, {'-', 0.05f}, {'*', 0.8f}, {'/', 1.2f}, {'+', 0.01f}};
    std::vector<std::shared_ptr<SgNode>> keep;
    auto noise = std::make_shared<SgRandomNode>();
    Feedback::UnitDelay delay;
    auto mixed = std::make_shared<SgAddNode>();
    SgNode::Connect(&noise->out, &mixed->a);
    SgNode::Connect(&delay.read->out, &mixed->b);
    // Without the loop the noise feeds the chain directly; with it, the chain reads the noise plus
    // the delayed, halved result.
    SgNode::Output* x = loop ? &mixed->sum : &noise->out;
    if (expression) {
        std::string text = "x";
        for (const Step& step : steps)
            text = Format("(% % %)", text, step.op, step.value);
        auto node = ExprNode(text);
        SgNode::Connect(x, node->FindInput("x"));
        x = &node->out;
        keep.push_back(node);
    } else {
        for (const Step& step : steps) {
            // The explicit shared_ptr<SgNode> conversions give the nested conditionals a common
            // type.
            std::shared_ptr<SgNode> node = step.op == '+'   ? std::shared_ptr<SgNode>(std::make_shared<SgAddNode>())
                                           : step.op == '-' ? std::make_shared<SgSubNode>()
                                           : step.op == '*' ? std::shared_ptr<SgNode>(std::make_shared<SgMultNode>())
                                                            : std::make_shared<SgDivNode>();
            auto constant = KindTest::Value(step.value);
            // Input 0 takes the running value and input 1 the constant, so '-' and '/' compute x -
            // c and x / c.
            SgNode::Connect(x, node->GetInputs()[0]);
            SgNode::Connect(&constant->out, node->GetInputs()[1]);
            x = node->GetOutputs()[0];
            // Holding these shared pointers keeps every node and constant alive until the function
            // returns.
            keep.insert(keep.end(), {node, constant});
        }
    }
    auto scaled = std::make_shared<SgMultNode>(); // keeps the loop stable
    auto half = KindTest::Value(0.5f);
    SgNode::Connect(x, &scaled->a);
    SgNode::Connect(&half->out, &scaled->b);
    SgNode::Connect(&scaled->product, &delay.write->in);
    // The tap reads the chain's result, not the halved copy that goes to the delay.
    Rig rig(*x);
    if (loop)
        rig.patch.AddNode(delay.write);
    rig.patch.Compile();
    for (uint64_t frames : blocks)
        rig.patch.Process(Block(frames));
    return rig.Values();
}

} // namespace

TEST(SgExprNode, TheSameArithmeticAsNodesGivesTheSameSamples)
{
    // + - * and / by constants on finite values: where both compute the same formula.
    const std::vector<uint64_t> blocks{256, 1, 300, 17, 255, 257};
    for (bool portable : {false, true}) {
        // Returns the previous setting, which is restored after each pass.
        const bool before = SgForcePortableKernels(portable);
        for (bool loop : {false, true}) {
            const std::vector<float> nodes = RenderArithmetic(false, loop, blocks);
            const std::vector<float> expression = RenderArithmetic(true, loop, blocks);
            // 256 + 1 + 300 + 17 + 255 + 257 = 1086 frames.
            ASSERT_EQ(nodes.size(), 1086u);
            ASSERT_EQ(expression.size(), nodes.size());
            // memcmp compares bit patterns, so even a different sign of zero would fail the test.
            EXPECT_EQ(std::memcmp(nodes.data(), expression.data(), nodes.size() * sizeof(float)), 0)
                << (loop ? "one frame per run" : "whole runs") << (portable ? ", portable kernels" : "");
            // Differing final samples show that the output is not stuck at a constant.
            EXPECT_NE(nodes.back(), nodes[nodes.size() - 2]);
        }
        SgForcePortableKernels(before);
    }
}

// A loop with an expression of one variable runs as one record of frame operations (its
// samples are checked against the node chain's above); one of two variables keeps the
// loop on its records, as do the portable kernels.
TEST(SgExprNode, ALoopWithAnExpressionOfOneVariableRunsAsFrameOperations)
{
    for (bool portable : {false, true})
        for (const char* text : {"x * 0.5 - 0.25", "x * 0.5 - y"}) {
            const bool before = SgForcePortableKernels(portable);
            Feedback::UnitDelay delay;
            auto node = ExprNode(text);
            SgNode::Connect(&delay.read->out, node->FindInput("x"));
            SgNode::Connect(&node->out, &delay.write->in);
            SgProgram loop(true);
            delay.read->Compile(loop);
            node->Compile(loop);
            delay.write->Compile(loop);
            // Frame operations are expected only for the one-variable text with fast kernels; the
            // unconnected y still counts as a second input.
            EXPECT_EQ(loop.RunsAsFrameOps(), !portable && node->GetInputs().size() == 1) << text << portable;
            SgForcePortableKernels(before);
        }
}
