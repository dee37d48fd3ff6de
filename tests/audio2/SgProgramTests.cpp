/*
 * Tests for SgProgram, the flat list of records that the engine walks once per block, and for
 * SgVoiceStates. Records are appended one after another into one byte area, and AppendClose adds
 * the record that ends the walk. A nested program runs its whole group one frame at a time. A
 * program keeps nodes and shared state alive and releases them in a fixed order. RunTimed fills
 * one timing slot per record, the closing one included. SgVoiceStates hands each voice one state
 * that later programs reuse.
 */
#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "StandInKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes its own address and the run it was handed into a shared log.
struct Trace {
    // The kernel's own address inside its record, so that addresses from successive runs show how
    // far apart the records lie.
    const void* address;
    uint64_t start;
    uint64_t frames;
    int tag;
};
struct TraceLog {
    std::vector<Trace> runs;
};

// Padding changes the kernel's size, so records of three different sizes are interleaved in the
// area.
template <size_t Padding>
struct TracingKernel {
    TraceLog* log;
    int tag;
    char padding[Padding];
    // `this` points into the program's area, not at the temporary passed to Append.
    void Run(const SgProcessInfo& info) const { log->runs.push_back({this, info.start, info.frames, tag}); }
};

// Logs its destruction, to see what a program releases in which order.
struct Witness {
    Witness(std::vector<std::string>* log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    ~Witness() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

class WitnessNode : public SgNode {
public:
    WitnessNode(std::vector<std::string>* log)
        : _log(log)
    {
    }
    ~WitnessNode() override
    {
        // A null log lets the timing test use this node without recording its destruction.
        if (_log)
            _log->push_back("node");
    }
    void CompileVoice(SgProgram&, int) override {}

private:
    std::vector<std::string>* _log;
};

} // namespace

TEST(SgProgram, ClosingRecordAloneEndsTheWalk)
{
    SgProgram program;
    program.AppendClose();
    program.Run(SgProcessInfo{.frames = 256});
    EXPECT_EQ(program.GetRecordCount(), 1u);
    // The area holds nothing but the closing record's instruction.
    EXPECT_EQ(program.GetAreaSize(), sizeof(SgInstruction));
}

TEST(SgProgram, RecordsLieBackToBackThroughEveryReallocation)
{
    TraceLog log;
    SgProgram program;
    std::vector<size_t> sizes;
    for (int i = 0; i < 1000; ++i) {
        switch (i % 3) {
        case 0:
            program.Append(nullptr, TracingKernel<1>{&log, i, {}});
            sizes.push_back(sizeof(SgRecord<TracingKernel<1>>));
            break;
        case 1:
            program.Append(nullptr, TracingKernel<13>{&log, i, {}});
            sizes.push_back(sizeof(SgRecord<TracingKernel<13>>));
            break;
        default:
            program.Append(nullptr, TracingKernel<40>{&log, i, {}});
            sizes.push_back(sizeof(SgRecord<TracingKernel<40>>));
        }
    }
    program.AppendClose();
    program.Run(SgProcessInfo{.frames = 5});

    ASSERT_EQ(log.runs.size(), 1000u);
    // Record sizes are padded to a multiple of pointer alignment, so the next record's run pointer
    // stays aligned.
    EXPECT_EQ(sizeof(SgRecord<TracingKernel<1>>) % alignof(void*), 0u);
    // The last record has no successor to measure against, so the loop stops one record early.
    for (size_t i = 0; i + 1 < log.runs.size(); ++i) {
        EXPECT_EQ(log.runs[i].tag, int(i));
        // The kernel sits right behind the run pointer; the next record right behind the kernel.
        auto here = reinterpret_cast<const std::byte*>(log.runs[i].address);
        auto next = reinterpret_cast<const std::byte*>(log.runs[i + 1].address);
        ASSERT_EQ(size_t(next - here), sizes[i]) << "record " << i;
    }
    // 1000 appended records plus the closing one.
    EXPECT_EQ(program.GetRecordCount(), 1001u);
}

TEST(SgProgram, NestedProgramRunsOncePerFrame)
{
    TraceLog log;
    auto nested = std::make_shared<SgProgram>();
    nested->Append(nullptr, TracingKernel<1>{&log, 1, {}});
    nested->Append(nullptr, TracingKernel<1>{&log, 2, {}});
    nested->AppendClose();
    SgProgram program;
    program.AppendNested(nested);
    program.AppendClose();

    program.Run(SgProcessInfo{.frames = 10});
    ASSERT_EQ(log.runs.size(), 20u);
    for (size_t i = 0; i < log.runs.size(); ++i) {
        // Ten frames give 20 runs, two per frame: run 5 is the second kernel at start 2, each with
        // frames 1.
        EXPECT_EQ(log.runs[i].start, i / 2);
        EXPECT_EQ(log.runs[i].frames, 1u);
        EXPECT_EQ(log.runs[i].tag, int(i % 2) + 1); // the whole group finishes a frame first
    }
}

TEST(SgProgram, ReleasesWhatRecordsUseBeforeItsNodes)
{
    std::vector<std::string> log;
    {
        SgProgram program;
        auto nested = std::make_shared<SgProgram>();
        nested->Keep(std::make_shared<Witness>(&log, "nested state"));
        nested->AppendClose();
        program.AddNode(std::make_shared<WitnessNode>(&log));
        program.AppendNested(std::move(nested));
        program.Keep(std::make_shared<Witness>(&log, "state"));
        program.AppendClose();
        EXPECT_TRUE(log.empty());
    }
    // The nested program's state goes first, then this program's kept state, and the node last,
    // even though the node was added first.
    EXPECT_EQ(log, (std::vector<std::string>{"nested state", "state", "node"}));
}

TEST(SgProgram, TimedRunFillsOneSlotPerRecord)
{
    auto node = std::make_shared<WitnessNode>(nullptr);
    SgProgram program;
    program.Append(node.get(), StandIn::BusyKernel{300'000});
    program.Append(nullptr, StandIn::BusyKernel{1'000'000});
    program.AppendClose();
    program.RunTimed(SgProcessInfo{.frames = 1});
    // Two appended records plus the closing record, which has no node.
    ASSERT_EQ(program.GetTimings().size(), 3u);
    EXPECT_EQ(program.GetTimings()[0].node, node.get());
    EXPECT_EQ(program.GetTimings()[1].node, nullptr);
    EXPECT_EQ(program.GetTimings()[2].node, nullptr);
    // Each slot holds at least its own record's time (in nanoseconds), not its neighbour's.
    EXPECT_GE(program.GetTimings()[0].time, 300'000.0);
    EXPECT_GE(program.GetTimings()[1].time, 1'000'000.0);
}

TEST(SgVoiceStates, MakesEachVoiceOnceAndNeverMovesIt)
{
    struct Phase {
        double value = 0.25;
    };
    SgVoiceStates<Phase> states;
    SgProgram first;
    Phase* three = states.Use(first, 3);
    EXPECT_EQ(three->value, 0.25);
    EXPECT_EQ(states.Find(1), nullptr);
    three->value = 0.5;

    std::weak_ptr<Phase> kept = states.Get(3);
    SgProgram second;
    Phase* zero = states.Use(second, 0);
    EXPECT_EQ(zero, states.Find(0));
    EXPECT_EQ(states.Use(second, 3), three); // a recompile goes on with the same state
    EXPECT_EQ(three->value, 0.5);
    // Voices 1 and 2 were never used, so Find(1) is null, yet size is 4, reaching voice 3.
    EXPECT_EQ(states.size(), 4u);
    // Both programs keep the state alive, so a weak pointer taken before the second compile still
    // sees it.
    EXPECT_EQ(kept.use_count(), 3); // the list and both programs
}
