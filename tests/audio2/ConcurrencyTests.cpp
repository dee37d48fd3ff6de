/*
 * Runs one audio thread that processes 300-frame blocks without pause against two threads that
 * each compile and read the profile 300 times, all on one shared patch. The patch holds a speaker
 * fed 1 on the left and 2 on the right, plus a unit-delay loop that adds 1 each pass and is
 * reached through the write node. The three threads share only the patch and three atomic
 * counters, so every check made inside the audio thread counts frames rather than asserting.
 */
#include "KindTestKit.h"

#include "audio2/SgPatch.h"
#include "audio2/SgUnitDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Two threads compile (and collect the profile) while a third processes block after block;
// the test command also runs this under ThreadSanitizer.
TEST(SgPatchConcurrency, CompilesRaceProcessing)
{
    SgPatch patch;
    patch.SetProfiling(true);

    auto one = KindTest::Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    auto read = std::make_shared<SgReadNode>();
    auto write = std::make_shared<SgWriteNode>();
    PairUnitDelay(*read, *write);
    SgNode::Connect(&add->sum, &write->in);
    SgNode::Connect(&read->out, &add->b);
    SgNode::Connect(&one->out, &add->a);
    auto speaker = std::make_shared<SgSpeakerNode>();
    auto left = KindTest::Constant(std::vector<float>{1.0f});
    auto right = KindTest::Value(2.0f);
    SgNode::Connect(&left->out, &speaker->left);
    SgNode::Connect(&right->out, &speaker->right);
    patch.AddNode(speaker);
    patch.AddNode(write);

    std::atomic<int> compilersLeft{2};
    std::atomic<long> blocks{0};
    std::atomic<long> wrongBlocks{0};
    std::thread audio([&] {
        std::vector<float> output(2 * 300);
        bool running = false;
        // Keeps going while either compiler still runs, or until a block has shown the speaker's
        // 1, so at least one compiled block is always checked.
        while (compilersLeft.load() > 0 || !running) {
            patch.Process(SgProcessInfo{.frames = 300, .sampleRate = 48000, .output = output.data(), .outputChannels = 2});
            running = output[0] == 1.0f;
            // Counts wrong frames, not blocks: one block with several bad frames adds several.
            for (size_t frame = 0; frame < 300; ++frame)
                if (running && (output[frame * 2] != 1.0f || output[frame * 2 + 1] != 2.0f))
                    wrongBlocks.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    auto compiler = [&] {
        for (int i = 0; i < 300; ++i) {
            patch.Compile();
            patch.CollectProfile();
            (void)patch.GetNodeTime(add.get());
            (void)patch.GetLoad();
        }
        compilersLeft.fetch_sub(1);
    };
    std::thread first(compiler);
    std::thread second(compiler);
    first.join();
    second.join();
    audio.join();

    EXPECT_EQ(wrongBlocks.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    // Two threads each compile 300 times.
    EXPECT_EQ(patch.GetCompileCount(), 600u);
    // One more compile with no thread racing, so the program count is taken at rest.
    patch.Compile();
    EXPECT_LE(patch.GetLiveProgramCount(), 2u); // the program in use, and perhaps the unadopted newest
}
