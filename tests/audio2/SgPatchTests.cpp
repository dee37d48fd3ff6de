#include "KindTestKit.h"
#include "StandInKinds.h"

#include "audio2/SgPatch.h"
#include "audio2/SgThruNode.h"
#include "audio2/SgUnitDelay.h"
#include "util/Format.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace StandIn;

namespace {

constexpr uint64_t rate = 48000;

SgProcessInfo Block(uint64_t frames, float* output = nullptr, uint64_t channels = 0)
{
    return SgProcessInfo{.frames = frames, .sampleRate = rate, .output = output, .outputChannels = channels};
}

// A node that keeps one fresh object alive per compile, so a test can see which programs live.
class Marker : public SgNode {
public:
    void CompileVoice(SgProgram& program, int) override
    {
        auto mark = std::make_shared<int>(0);
        marks.push_back(mark);
        program.Keep(std::move(mark));
    }
    std::vector<std::weak_ptr<int>> marks;
};

// A loop closed through a unit delay: read "out" -> add "b", constant 1 -> add "a",
// add "sum" -> write "in", write "after" -> read "before"; a tap on "sum".
struct DelayLoop {
    std::shared_ptr<SgConstantNode> one = KindTest::Value(1.0f);
    std::shared_ptr<SgAddNode> add = std::make_shared<SgAddNode>();
    std::shared_ptr<SgReadNode> read = std::make_shared<SgReadNode>();
    std::shared_ptr<SgWriteNode> write = std::make_shared<SgWriteNode>();
    std::shared_ptr<SgTapNode> tap = std::make_shared<SgTapNode>();

    explicit DelayLoop(SgPatch& patch)
    {
        auto memory = std::make_shared<SgUnitDelayMemory>(16, 0.0f);
        read->_memory = memory;
        write->_memory = memory;
        SgNode::Connect(&write->after, &read->before);
        SgNode::Connect(&add->sum, &write->in);
        SgNode::Connect(&read->out, &add->b);
        SgNode::Connect(&one->out, &add->a);
        SgNode::Connect(&add->sum, &tap->in);
        patch.AddNode(tap);
    }
};

} // namespace

TEST(SgPatch, WithoutAProgramTheOutputIsSilence)
{
    SgPatch patch;
    std::vector<float> output(2 * 300, 5.0f);
    patch.Process(Block(300, output.data(), 2));
    EXPECT_EQ(output, std::vector<float>(600, 0.0f));
    EXPECT_NE(patch.GetLoad(), 0.0); // the load is measured all the same

    patch.Compile(); // nothing registered: only the closing record
    std::fill(output.begin(), output.end(), 5.0f);
    patch.Process(Block(300, output.data(), 2));
    EXPECT_EQ(output, std::vector<float>(600, 0.0f));
    EXPECT_EQ(patch.GetCompileCount(), 1u);
}

TEST(SgPatch, EveryReachableNodeRunsOnce)
{
    SgPatch patch;
    auto source = KindTest::Constant(std::vector<float>{1.0f});
    auto left = std::make_shared<SgTapNode>();
    auto right = std::make_shared<SgTapNode>();
    auto unreached = KindTest::Constant(std::vector<float>{2.0f});
    SgNode::Connect(&source->out, &left->in);
    SgNode::Connect(&source->out, &right->in);
    patch.AddNode(left);
    patch.AddNode(left); // registered twice
    patch.AddNode(right);
    patch.Compile();
    patch.Process(Block(3));
    EXPECT_EQ(KindTest::Drain(*left), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(KindTest::Drain(*right), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(source->GetOrder(), 0); // producers first
    EXPECT_EQ(source->GetGeneration(), 1u);
    EXPECT_EQ(unreached->GetOrder(), -1);

    patch.RemoveNode(left.get()); // both registrations
    patch.Compile();
    patch.Process(Block(3));
    EXPECT_EQ(KindTest::Drain(*left).size(), 0u);
    EXPECT_EQ(KindTest::Drain(*right).size(), 3u);
    EXPECT_EQ(source->GetGeneration(), 2u);
}

TEST(SgPatch, SelfLoopReadsThePreviousRun)
{
    SgPatch patch;
    auto one = KindTest::Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&one->out, &add->a);
    SgNode::Connect(&add->sum, &add->b);
    patch.AddNode(add);
    patch.Compile();
    EXPECT_EQ(add->sum.GetData(0)[0], 0.0f);
    for (int k = 1; k <= 5; ++k) {
        patch.Process(Block(1));
        EXPECT_EQ(add->sum.GetData(0)[0], float(k));
    }
}

TEST(SgPatch, UnitDelayLoopRunsSampleBySample)
{
    SgPatch patch;
    DelayLoop loop(patch);
    patch.Compile();
    patch.Process(Block(10));
    EXPECT_EQ(KindTest::Drain(*loop.tap), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The read node leads its group: what it depends on inside the loop is dropped.
    EXPECT_LT(loop.read->GetOrder(), loop.add->GetOrder());
    EXPECT_LT(loop.add->GetOrder(), loop.write->GetOrder());

    // Across chunk and block boundaries the delay stays exactly one frame.
    patch.Process(Block(300));
    std::vector<float> values = KindTest::Drain(*loop.tap);
    ASSERT_EQ(values.size(), 300u);
    EXPECT_EQ(values[299], 310.0f);
}

TEST(SgPatch, VoicesFollowTheMostVoicedSource)
{
    SgPatch patch;
    auto poly = KindTest::Constant(std::vector<float>{1.0f, 2.0f});
    auto one = KindTest::Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&poly->out, &add->a);
    SgNode::Connect(&one->out, &add->b);
    SgNode::Connect(&add->sum, &tap->in);
    patch.AddNode(tap);
    patch.Compile();
    EXPECT_EQ(add->GetVoiceCount(), 2);
    EXPECT_EQ(tap->GetVoiceCount(), 2);
    patch.Process(Block(1));
    EXPECT_EQ(add->sum.GetData(0)[0], 2.0f);
    EXPECT_EQ(add->sum.GetData(1)[0], 3.0f);

    poly->_values = {2.0f, 3.0f};
    patch.Compile();
    patch.Process(Block(1));
    EXPECT_EQ(add->sum.GetData(0)[0], 3.0f);
    EXPECT_EQ(add->sum.GetData(1)[0], 4.0f);

    poly->_values = {5.0f}; // fewer voices: the counts fall back on recompiling
    patch.Compile();
    EXPECT_EQ(add->GetVoiceCount(), 1);
}

TEST(SgPatch, VoicesPropagateAroundCycles)
{
    SgPatch patch;
    auto poly = KindTest::Constant(std::vector<float>{1, 2, 3, 4});
    auto first = std::make_shared<SgAddNode>();
    auto second = std::make_shared<SgAddNode>();
    auto thru = std::make_shared<SgThruNode>();
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&thru->out, &first->a);
    SgNode::Connect(&first->sum, &second->a);
    SgNode::Connect(&second->sum, &first->b);
    SgNode::Connect(&poly->out, &second->b);
    SgNode::Connect(&poly->out, &thru->in);
    SgNode::Connect(&first->sum, &tap->in);
    patch.AddNode(tap);
    patch.Compile();
    for (SgNode* node : std::initializer_list<SgNode*>{first.get(), second.get(), thru.get(), tap.get()})
        EXPECT_EQ(node->GetVoiceCount(), 4);
}

TEST(SgPatch, ProgramsAreFreedOnceNothingCanRunThem)
{
    SgPatch patch;
    auto marker = std::make_shared<Marker>();
    patch.AddNode(marker);
    auto alive = [&] {
        std::vector<bool> result;
        for (const std::weak_ptr<int>& mark : marker->marks)
            result.push_back(!mark.expired());
        return result;
    };

    patch.Compile(); // A
    patch.Compile(); // B: A was never adopted and now never will be
    EXPECT_EQ(alive(), (std::vector<bool>{false, true}));
    patch.Process(Block(1)); // adopts B
    patch.Compile();         // C: B is in use
    EXPECT_EQ(alive(), (std::vector<bool>{false, true, true}));
    patch.Process(Block(1)); // adopts C, retires B
    patch.Compile();         // D
    EXPECT_EQ(alive(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(patch.GetLiveProgramCount(), 2u);
    patch.Process(Block(1)); // adopts D, retires C
    EXPECT_EQ(patch.GetLiveProgramCount(), 2u); // freeing waits for the next compile
}

TEST(SgPatch, StartupActionsRunOnceWhenAdopted)
{
    class Starter : public SgNode {
    public:
        void CompileVoice(SgProgram& program, int) override
        {
            int* runs = &this->runs;
            program.AddStartup([runs] { ++*runs; });
        }
        int runs = 0;
    };
    SgPatch patch;
    auto starter = std::make_shared<Starter>();
    patch.AddNode(starter);
    patch.Compile();
    EXPECT_EQ(starter->runs, 0);
    patch.Process(Block(600));
    patch.Process(Block(600));
    EXPECT_EQ(starter->runs, 1);
    patch.Compile();
    patch.Process(Block(1));
    EXPECT_EQ(starter->runs, 2);
}

TEST(SgPatch, LongBlocksRunInChunksAndHandEventsOnOnce)
{
    SgPatch patch;
    auto log = std::make_shared<RunLog>();
    auto speaker = std::make_shared<SgSpeakerNode>();
    auto left = KindTest::Value(1.0f);
    auto right = KindTest::Value(2.0f);
    SgNode::Connect(&left->out, &speaker->left);
    SgNode::Connect(&right->out, &speaker->right);
    patch.AddNode(log);
    patch.AddNode(speaker);
    patch.Compile();

    MidiEvent noteOn;
    noteOn.type = MidiEvent::NoteOn;
    noteOn.SetNote(60);
    std::vector<float> output(600 * 3, -1.0f);
    SgProcessInfo block = Block(600, output.data(), 3);
    block.events = &noteOn;
    block.eventCount = 1;
    block.start = 7; // a host's start never moves the chunks off the buffers' top
    patch.Process(block);

    struct Chunk {
        uint64_t frames;
        uint64_t framePosition;
        uint32_t noteOns;
    };
    const std::vector<Chunk> expected{{256, 0, 1}, {256, 256, 0}, {88, 512, 0}};
    std::vector<RunLog::Entry> runs = log->Entries();
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t c = 0; c < runs.size(); ++c) {
        EXPECT_EQ(runs[c].info.frames, expected[c].frames) << "chunk " << c;
        EXPECT_EQ(runs[c].info.start, 0u) << "chunk " << c;
        EXPECT_EQ(runs[c].info.framePosition, expected[c].framePosition) << "chunk " << c;
        EXPECT_EQ(runs[c].noteOns, expected[c].noteOns) << "chunk " << c;
        EXPECT_EQ(runs[c].info.output, output.data() + 256 * 3 * c) << "chunk " << c;
    }
    for (size_t frame = 0; frame < 600; ++frame) {
        ASSERT_EQ(output[frame * 3], 1.0f) << frame;
        ASSERT_EQ(output[frame * 3 + 1], 2.0f) << frame;
        ASSERT_EQ(output[frame * 3 + 2], 0.0f) << frame;
    }

    // The frame position runs on across blocks.
    patch.Process(Block(10));
    EXPECT_EQ(log->Entries().back().info.framePosition, 600u);
}

TEST(SgPatch, EmptyBlocksAndZeroRates)
{
    SgPatch patch;
    auto log = std::make_shared<RunLog>();
    patch.AddNode(log);
    patch.Compile();
    patch.Process(Block(64));
    const double load = patch.GetLoad();
    ASSERT_NE(load, 0.0);

    MidiEvent noteOff;
    noteOff.type = MidiEvent::NoteOff;
    SgProcessInfo empty = Block(0);
    patch.Process(empty); // nothing to run
    empty.events = &noteOff;
    empty.eventCount = 1;
    patch.Process(empty); // runs once with 0 frames, so the note-off is not lost
    ASSERT_EQ(log->Entries().size(), 2u);
    EXPECT_EQ(log->Entries()[1].info.frames, 0u);
    EXPECT_EQ(log->Entries()[1].info.eventCount, 1u);
    EXPECT_EQ(patch.GetLoad(), load);

    std::vector<float> output(32, 3.0f);
    SgProcessInfo silent = Block(16, output.data(), 2);
    silent.sampleRate = 0;
    patch.Process(silent);
    EXPECT_EQ(log->Entries().size(), 2u);
    EXPECT_EQ(output, std::vector<float>(32, 0.0f));
    EXPECT_EQ(patch.GetLoad(), load);
}

TEST(SgPatch, ProfileIsCollectedOnlyWhenSwitchedOn)
{
    SgPatch patch;
    auto poly = KindTest::Constant(std::vector<float>{1, 2});
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&poly->out, &tap->in);
    patch.AddNode(tap);
    patch.Compile();
    patch.Process(Block(256));
    patch.CollectProfile();
    EXPECT_EQ(patch.GetNodeTime(tap.get()), 0.0);
    EXPECT_EQ(patch.GetTotalTime(), std::numeric_limits<double>::epsilon());

    patch.SetProfiling(true);
    patch.Process(Block(512));
    patch.Process(Block(512)); // not timed: the last profile has not been collected
    patch.CollectProfile();
    const double total = patch.GetTotalTime();
    EXPECT_GE(total, std::numeric_limits<double>::epsilon());
    EXPECT_DOUBLE_EQ(patch.GetNodeTime(tap.get()) + patch.GetNodeTime(poly.get()) + patch.GetNodeTime(nullptr) +
                         std::numeric_limits<double>::epsilon(),
                     total);
    patch.CollectProfile(); // nothing new: the figures stay
    EXPECT_EQ(patch.GetTotalTime(), total);
}

TEST(SgPatch, BlockWithoutBuffersProcesses)
{
    SgPatch patch;
    DelayLoop loop(patch);
    patch.AddNode(std::make_shared<SgSpeakerNode>());
    patch.Compile();
    patch.Process(SgProcessInfo{.frames = 300, .sampleRate = rate, .inputChannels = 2, .outputChannels = 2});
    EXPECT_EQ(KindTest::Drain(*loop.tap).size(), 300u);
}

TEST(SgPatch, PrintDotDescribesTheGraph)
{
    SgPatch patch;
    auto combine = std::make_shared<SgCombineNode>(4);
    std::vector<std::shared_ptr<SgConstantNode>> constants;
    for (int i = 0; i < 4; ++i) {
        constants.push_back(KindTest::Value(float(i)));
        SgNode::Connect(&constants.back()->out, combine->inputs[size_t(i)].get());
    }
    combine->inputs[3]->name = "in 3"; // spaces never reach a port id
    patch.AddNode(combine);
    patch.Compile();

    std::ostringstream dot;
    patch.PrintDot(dot);
    std::istringstream lines(dot.str());
    std::vector<std::string> records, edges;
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "digraph patch {");
    std::getline(lines, line);
    EXPECT_EQ(line, "  node [shape=Mrecord];");
    std::getline(lines, line);
    EXPECT_EQ(line, "  rankdir=LR;");
    while (std::getline(lines, line) && line != "}")
        (line.find("->") == std::string::npos ? records : edges).push_back(line);
    EXPECT_FALSE(std::getline(lines, line));

    ASSERT_EQ(records.size(), 5u);
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(records[0], Format("  node_0 [label=\"SgCombineNode %|{{<in0> in0|<in1> in1|<in2> in2|<in_3> in 3}|"
                                 "{<out> out}}\"];",
                                 combine->GetOrder()));
    // The walk's stack meets the last input's source first.
    EXPECT_EQ(records[1], Format("  node_1 [label=\"SgConstantNode %|{{}|{<out> out}}\"];", constants[3]->GetOrder()));
    EXPECT_EQ(edges[0], "  node_4:out -> node_0:in0:w;");
    EXPECT_EQ(edges[3], "  node_1:out -> node_0:in_3:w;");
}
