#include "KindTestKit.h"

#include "audio2/SgIoNodes.h"

#include <gtest/gtest.h>

#include <thread>

using namespace KindTest;

TEST(SgDisplayNodes, EachVoiceIsShownApart)
{
    SgPatch patch;
    auto poly = Constant({1, 2, 3});
    auto value = std::make_shared<SgValueNode>();
    auto tap = std::make_shared<SgTapNode>();
    for (SgNode* node : std::initializer_list<SgNode*>{value.get(), tap.get()}) {
        SgNode::Connect(&poly->out, node->GetInputs()[0]);
    }
    patch.AddNode(value);
    patch.AddNode(tap);
    patch.Compile();
    Play(patch, 2);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(value->GetValue(v), float(v + 1)) << "voice " << v;
        EXPECT_EQ(Drain(*tap, v), std::vector<float>(2, float(v + 1))) << "voice " << v;
    }
}

// A value node shows the first sample of each run.
TEST(SgDisplayNodes, ValueShowsTheFirstSampleOfEachRun)
{
    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto ramp = std::make_shared<SgValueNode>();
    SgNode::Connect(&mic->left, &ramp->in);
    patch.AddNode(ramp);
    patch.Compile();

    // 600 frames run as chunks starting at frames 0, 256 and 512: the last chunk's first sample stays.
    std::vector<float> input(600);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i);
    Play(patch, 600, {}, input.data(), 1);
    EXPECT_EQ(ramp->GetValue(0), 512.0f);
    Play(patch, 0, {Note(MidiEvent::NoteOn, 60)}); // a run of no frames has no sample to show
    EXPECT_EQ(ramp->GetValue(0), 512.0f);
}

TEST(SgDisplayNodes, TapQueuesEverySampleUpToItsCapacity)
{
    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto tap = TapOn(patch, mic->left);
    auto unfed = std::make_shared<SgTapNode>();
    patch.AddNode(unfed);
    patch.Compile();

    std::vector<float> input(3000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i) * 0.5f;
    Play(patch, 256, {}, input.data(), 1);
    std::vector<float> read = {-1}; // reading appends
    tap->Read(0, read);
    ASSERT_EQ(read.size(), 257u);
    EXPECT_EQ(std::vector<float>(read.begin() + 1, read.end()), std::vector<float>(input.begin(), input.begin() + 256));
    EXPECT_TRUE(Drain(*tap).empty());

    // Nobody reads: 2048 values fit, the rest of the samples are dropped until a read makes room.
    Play(patch, 3000, {}, input.data(), 1);
    EXPECT_EQ(Drain(*tap), std::vector<float>(input.begin(), input.begin() + 2048));
    Play(patch, 3, {}, input.data() + 10, 1);
    EXPECT_EQ(Drain(*tap), std::vector<float>(input.begin() + 10, input.begin() + 13));

    EXPECT_TRUE(Drain(*unfed).empty());
    EXPECT_TRUE(Drain(*tap, 7).empty()); // a voice never compiled
}

// A recompile hands the same queue to the new program, so a reader loses nothing.
TEST(SgDisplayNodes, TapKeepsItsQueueAcrossCompiles)
{
    SgPatch patch;
    auto one = Constant({1});
    auto tap = TapOn(patch, one->out);
    patch.Compile();
    Play(patch, 2);
    one->_values = {2};
    patch.Compile();
    Play(patch, 2);
    EXPECT_EQ(Drain(*tap), (std::vector<float>{1, 1, 2, 2}));
}

// The drawing side reads while blocks run; the test command also runs this under ThreadSanitizer.
TEST(SgDisplayNodes, DrawingReadsWhileBlocksRun)
{
    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto tap = TapOn(patch, mic->left);
    auto value = std::make_shared<SgValueNode>();
    SgNode::Connect(&mic->left, &value->in);
    patch.AddNode(value);
    patch.Compile();

    constexpr int blocks = 200;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> input(64);
        for (int b = 0; b < blocks; ++b) {
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = float(b * 64 + int(i));
            Play(patch, 64, {}, input.data(), 1);
            std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> read;
    float shown = 0;
    while (!done.load()) {
        tap->Read(0, read);
        shown = std::max(shown, value->GetValue(0));
    }
    audio.join();
    tap->Read(0, read);
    // Samples that found the queue full are dropped; what arrives comes once and in order.
    ASSERT_FALSE(read.empty());
    EXPECT_LE(read.size(), size_t(blocks * 64));
    for (size_t i = 1; i < read.size(); ++i)
        ASSERT_LT(read[i - 1], read[i]) << i;
    EXPECT_EQ(value->GetValue(0), float((blocks - 1) * 64));
    EXPECT_LE(shown, float((blocks - 1) * 64));
}
