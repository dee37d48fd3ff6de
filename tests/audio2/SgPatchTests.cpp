#include "KindTestKit.h"
#include "StandInKinds.h"

#include "audio2/SgPatch.h"
#include "audio2/SgThruNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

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

// A node's outputs hold what the engine made only once a block of a program holding it has
// run: not after a compile alone (no device, or a host that has not started), nor after a
// block of no frames or at rate 0, nor when the only program that held it was replaced
// before any block took it up.
TEST(SgPatch, ANodeHasRunOnlyOnceABlockOfAProgramHoldingItRan)
{
    SgPatch patch;
    auto kept = std::make_shared<Marker>();
    auto dropped = std::make_shared<Marker>();
    patch.AddNode(kept);
    patch.AddNode(dropped);
    EXPECT_FALSE(patch.HasRun(*kept));
    patch.Compile();
    EXPECT_TRUE(patch.IsPlaced(*dropped));
    EXPECT_FALSE(patch.HasRun(*dropped));
    patch.RemoveNode(dropped.get());
    patch.Compile(); // the program that held `dropped` was never adopted
    EXPECT_FALSE(patch.IsPlaced(*dropped));
    patch.Process(Block(0));
    SgProcessInfo noRate = Block(16);
    noRate.sampleRate = 0;
    patch.Process(noRate);
    EXPECT_FALSE(patch.HasRun(*kept));

    patch.Process(Block(1));
    EXPECT_TRUE(patch.HasRun(*kept));
    EXPECT_FALSE(patch.HasRun(*dropped));

    // A recompile places `kept` anew: it has run again only after the next block.
    patch.Compile();
    EXPECT_FALSE(patch.HasRun(*kept));
    patch.Process(Block(1));
    EXPECT_TRUE(patch.HasRun(*kept));
    // Left out of a later program, a node that ran keeps what it made.
    patch.RemoveNode(kept.get());
    patch.Compile();
    patch.Process(Block(1));
    EXPECT_FALSE(patch.IsPlaced(*kept));
    EXPECT_TRUE(patch.HasRun(*kept));
}

// The compile meets the sinks in the order they were registered, through any run of
// registrations (twice over too), removals and compiles; unconnected sinks run last
// registered first, a node registered twice at its last registration.
TEST(SgPatch, SinksKeepTheOrderTheyWereRegisteredIn)
{
    std::mt19937 random(11);
    SgPatch patch;
    std::vector<std::shared_ptr<Marker>> pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back(std::make_shared<Marker>());
    std::vector<SgNode*> registered; // the reference: every registration, oldest first
    for (int operation = 0; operation < 6000; ++operation) {
        const std::shared_ptr<Marker>& node = pool[random() % pool.size()];
        const uint32_t pick = random() % 100;
        if (pick < 50) {
            patch.AddNode(node);
            registered.push_back(node.get());
        } else if (pick < 95) {
            patch.RemoveNode(node.get());
            std::erase(registered, node.get());
        } else {
            patch.Compile();
            std::vector<SgNode*> expected;
            for (auto sink = registered.rbegin(); sink != registered.rend(); ++sink)
                if (std::find(expected.begin(), expected.end(), *sink) == expected.end())
                    expected.push_back(*sink);
            std::vector<SgNode*> placed(expected.size());
            for (const auto& candidate : pool) {
                const bool isRegistered = std::find(expected.begin(), expected.end(), candidate.get()) != expected.end();
                ASSERT_EQ(patch.IsPlaced(*candidate), isRegistered) << "operation " << operation;
                if (isRegistered) {
                    ASSERT_LT(size_t(candidate->GetOrder()), placed.size()) << "operation " << operation;
                    placed[size_t(candidate->GetOrder())] = candidate.get();
                }
            }
            ASSERT_EQ(placed, expected) << "operation " << operation;
        }
    }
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

    // A record of known least time shows it in the profile (the last chunk's times, in ns).
    auto busy = std::make_shared<Busy>(500'000);
    patch.AddNode(busy);
    patch.Compile();
    patch.SetProfiling(true);
    patch.Process(Block(512));
    patch.Process(Block(512)); // not timed: the last profile has not been collected
    patch.CollectProfile();
    const double total = patch.GetTotalTime();
    EXPECT_GE(patch.GetNodeTime(busy.get()), 500'000.0);
    EXPECT_DOUBLE_EQ(patch.GetNodeTime(tap.get()) + patch.GetNodeTime(poly.get()) + patch.GetNodeTime(busy.get()) +
                         patch.GetNodeTime(nullptr) + std::numeric_limits<double>::epsilon(),
                     total);
    patch.CollectProfile(); // nothing new: the figures stay
    EXPECT_EQ(patch.GetTotalTime(), total);
}

TEST(SgPatch, BlockWithoutBuffersProcesses)
{
    SgPatch patch;
    auto one = KindTest::Value(1.0f);
    auto tap = KindTest::TapOn(patch, one->out);
    patch.AddNode(std::make_shared<SgSpeakerNode>());
    patch.Compile();
    patch.Process(SgProcessInfo{.frames = 300, .sampleRate = rate, .inputChannels = 2, .outputChannels = 2});
    EXPECT_EQ(KindTest::Drain(*tap), std::vector<float>(300, 1.0f));
}

