#include "KindTestRig.h"

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

namespace {

// Frame n of the glide from `from` toward `to`, summed as a geometric series with the
// single-precision coefficients v = 0.001f x to + 0.999f x v; `to` from frame 4410 on.
// The float recurrence rounds twice a step and the glide keeps 0.999 of each error, so it
// stays within 2 x 2^-24 / 0.001 (1.2e-4) of this, relative to the larger end.
double GlideAt(double from, double to, int n)
{
    const double keep = 0.999f;
    const double take = 0.001f;
    const double kept = std::pow(keep, n + 1);
    return n < 4410 ? from * kept + to * take * (1 - kept) / (1 - keep) : to;
}

size_t RecordsOf(SgNode& node)
{
    SgProgram program;
    node.Compile(program);
    return program.GetRecordCount();
}

} // namespace

TEST(SgConstantNode, SettledConstantRunsNoRecordAndHoldsItsValue)
{
    KindTestRig rig;
    auto constant = rig.Make<SgConstantNode>();
    EXPECT_EQ(constant->out.GetData(0)[0], 0.0f); // a new constant holds 0
    constant->SetValue(1);
    auto add = rig.Make<SgAddNode>();
    SgNode::Connect(&constant->out, &add->a);
    SgNode::Connect(&constant->out, &add->b);
    rig.Listen(add->sum);
    rig.Render(300);
    EXPECT_EQ(rig.Voice(), std::vector<float>(300, 2.0f));
    // The jump's record ran once and filled the buffer: the next compile leaves it out.
    rig.patch.Compile();
    EXPECT_FALSE(constant->_active);
    EXPECT_EQ(RecordsOf(*constant), 0u);
    rig.Render(300);
    EXPECT_EQ(rig.Voice(), std::vector<float>(600, 2.0f));

    // A jump of a constant left out of the program waits for the compile that brings
    // its record back; the editor never writes the buffer the audio thread reads.
    constant->SetValue(3);
    EXPECT_EQ(constant->out.GetData(0)[0], 1.0f);
    EXPECT_TRUE(constant->IsGliding());
    rig.patch.Compile();
    rig.Render(10);
    const std::vector<float> out = rig.Voice();
    EXPECT_EQ(std::vector<float>(out.begin() + 600, out.end()), std::vector<float>(10, 6.0f));
}

// A glide that ends exactly where a run ends, with a compile before the next run, must
// still leave the whole buffer at the target before the constant drops out.
TEST(SgConstantNode, AGlideEndingOnARunBoundaryStillSettlesOnTheTargetExactly)
{
    for (int block : {441, 210, 147, 2}) {
        SCOPED_TRACE(block);
        KindTestRig rig;
        auto constant = rig.Make<SgConstantNode>();
        rig.Listen(constant->out);
        constant->SetTarget(1);
        rig.patch.Compile();
        rig.Render(4410, block);
        EXPECT_TRUE(constant->IsGliding());
        rig.patch.Compile();
        rig.Render(600, block);
        rig.patch.Compile();
        EXPECT_FALSE(constant->_active);
        rig.Render(600, block);
        const std::vector<float> out = rig.Voice();
        ASSERT_EQ(out.size(), 5610u);
        for (size_t n = 4410; n < out.size(); ++n)
            ASSERT_EQ(out[n], 1.0f) << "frame " << n;
    }
}

TEST(SgConstantNode, GlidesOver4410FramesThenHoldsTheTargetExactly)
{
    for (int block : {256, 1, 600}) {
        SCOPED_TRACE(block);
        KindTestRig rig;
        auto constant = rig.Make<SgConstantNode>();
        rig.Listen(constant->out);
        constant->SetTarget(1);
        EXPECT_FALSE(constant->_active);
        rig.Render(block); // a settled constant left out of the program moves only after a compile
        EXPECT_EQ(rig.Voice(), std::vector<float>(size_t(block), 0.0f));

        rig.patch.Compile();
        EXPECT_TRUE(constant->_active);
        rig.Render(5000, block);
        const std::vector<float> out = rig.Voice();
        ASSERT_EQ(out.size(), size_t(block + 5000));
        EXPECT_EQ(out[size_t(block)], 0.001f);
        for (int n = 0; n < 4410; ++n)
            ASSERT_NEAR(out[size_t(block + n)], GlideAt(0, 1, n), 1.2e-4) << "frame " << n;
        EXPECT_NEAR(out[size_t(block + 4409)], 0.98787, 1e-5);
        for (int n = 4410; n < 5000; ++n)
            ASSERT_EQ(out[size_t(block + n)], 1.0f) << "frame " << n;

        // The next compile leaves it out again; its buffer keeps the target.
        rig.patch.Compile();
        EXPECT_FALSE(constant->_active);
        EXPECT_EQ(RecordsOf(*constant), 0u);
        rig.Render(100);
        EXPECT_EQ(rig.Voice().back(), 1.0f);
    }
}

TEST(SgConstantNode, EditsWhileGlidingApplyAtTheNextRunInTheirOrder)
{
    KindTestRig rig;
    auto constant = rig.Make<SgConstantNode>();
    constant->SetValue(2);
    constant->SetTarget(4);
    rig.Listen(constant->out);
    rig.Render(100, 100);

    // A new target restarts the glide from where the constant is.
    const float reached = rig.Voice().back();
    EXPECT_NEAR(reached, GlideAt(2, 4, 99), 4 * 1.2e-4);
    constant->SetTarget(-1);
    rig.Render(100, 100);
    for (int n = 0; n < 100; ++n)
        EXPECT_NEAR(rig.Voice()[size_t(100 + n)], GlideAt(reached, -1, n), 4 * 1.2e-4) << n;

    // A jump, then a target before the next run: the glide starts from the jump.
    constant->SetValue(10);
    constant->SetTarget(20);
    rig.Render(100, 100);
    for (int n = 0; n < 100; ++n)
        EXPECT_NEAR(rig.Voice()[size_t(200 + n)], GlideAt(10, 20, n), 20 * 1.2e-4) << n;

    // A target, then a jump: the jump wins and stays.
    constant->SetTarget(7);
    constant->SetValue(3);
    rig.Render(100, 100);
    const std::vector<float> out = rig.Voice();
    EXPECT_EQ(std::vector<float>(out.begin() + 300, out.end()), std::vector<float>(100, 3.0f));
    EXPECT_TRUE(constant->_active); // until the next compile
    rig.patch.Compile();
    EXPECT_FALSE(constant->_active);
}

TEST(SgConstantNode, NaNAndInfinityAreValuesLikeAnyOther)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every bit pattern is a value, the engine's own marker for "no request" included.
    const float marker = std::bit_cast<float>(0x7f800001u);
    for (float value : {nan, marker, -nan, std::numeric_limits<float>::infinity()}) {
        KindTestRig rig;
        auto constant = rig.Make<SgConstantNode>();
        constant->SetTarget(0.5f);
        rig.Listen(constant->out);
        constant->SetValue(value);
        rig.Render(10);
        for (float v : rig.Voice())
            EXPECT_TRUE(std::isnan(value) ? std::isnan(v) : v == value);
        EXPECT_TRUE(std::isnan(value) || rig.Voice().back() == value);
    }
}

namespace {

// A constant heard through the speaker, compiled with a first request posted, for an audio
// thread to run.
struct HeardConstant {
    SgPatch patch;
    std::shared_ptr<SgConstantNode> constant = std::make_shared<SgConstantNode>();

    template <typename Request>
    explicit HeardConstant(Request request)
    {
        request(*constant);
        auto speaker = std::make_shared<SgSpeakerNode>();
        SgNode::Connect(&constant->out, &speaker->left);
        patch.AddNode(speaker);
        patch.Compile();
    }
};

} // namespace

// The editor thread jumps the constant while the audio thread runs its glide record: every
// jump must show from the block after the one that was running, however the threads
// interleave.
TEST(SgConstantNode, AJumpDuringARunIsNeverLost)
{
    HeardConstant heard([](SgConstantNode& constant) { constant.SetTarget(1000); });
    SgPatch& patch = heard.patch;
    SgConstantNode* constant = heard.constant.get();
    ASSERT_TRUE(constant->_active);

    // Each edit lets at most four blocks run.
    constexpr int jumps = 300;
    SteppedAudio audio(patch, jumps * 2 * 4);
    int lost = 0;
    for (int k = 1; k <= jumps; ++k) {
        audio.During([&] { constant->SetTarget(float(-k)); }); // gliding again: the record writes value and counter
        audio.During([&] { constant->SetValue(float(k)); });
        lost += audio.Last(audio.Blocks() - 1) != float(k);
    }
    EXPECT_EQ(lost, 0);
}

namespace {

// 1: the audio thread holds right after taking the constant's requests; 2: it goes on.
std::atomic<int> takeStage{0};

void HoldAfterTaking()
{
    if (takeStage.load() != 0)
        return;
    takeStage.store(1);
    while (takeStage.load() != 2) {
    }
}

} // namespace

// A compile that reads a settled constant while the audio thread is taking a new target
// must see the glide, either still posted or already taken: the audio thread is held right
// after its exchange took the request, and the compile runs there.
TEST(SgConstantNode, AGlideTakenWhileACompileReadsTheConstantIsNeverDropped)
{
    HeardConstant heard([](SgConstantNode& constant) { constant.SetValue(0); });
    SgPatch& patch = heard.patch;
    SgConstantNode* constant = heard.constant.get();
    // The jump's run fills the buffer: settled, with its record still in the program.
    patch.Process(SgProcessInfo{.frames = 64, .sampleRate = 48000});
    ASSERT_FALSE(constant->IsGliding());

    takeStage.store(0);
    SgConstantNode::afterTakingRequests = HoldAfterTaking;
    long first = 0;
    {
        SteppedAudio audio(patch, 4);
        constant->SetTarget(1000);
        auto compileWhileHeld = [&] {
            // A block that ends without taking the request leaves nothing to hold.
            const long running = audio.Blocks();
            while (takeStage.load() != 1 && audio.Blocks() == running) {
            }
            patch.Compile();
            takeStage.store(2);
        };
        first = audio.During(compileWhileHeld).first;
        EXPECT_TRUE(constant->_active);
        // The block after the compile goes on gliding.
        EXPECT_GT(audio.Last(first + 1), audio.Last(first));
        EXPECT_NEAR(audio.Last(first + 1), GlideAt(0, 1000, 127), 1000 * 1.2e-4);
    }
    SgConstantNode::afterTakingRequests = nullptr;
}

TEST(SgCrossfadeNode, FadesFromAToBByAThousandthPerFrame)
{
    for (bool toB : {true, false}) {
        KindTestRig rig;
        auto fade = rig.Make<SgCrossfadeNode>();
        SgNode::Connect(&rig.Constant(1), toB ? &fade->b : &fade->a);
        rig.Listen(fade->out);
        rig.Render(10);
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(rig.Voice()[size_t(i)], toB ? i * 0.001 : 1 - i * 0.001, 1e-7) << i;
        EXPECT_NEAR(fade->GetPosition(), 0.01, 1e-7);
    }
}

// Each voice's weight is min(1, n x 0.001) at frame n, whatever the voices and the runs: no
// voice steps by more than 0.001 anywhere, run boundaries included, and the done flag rises
// with the run that reaches 1000 frames.
TEST(SgCrossfadeNode, EveryVoiceFadesContinuouslyAndTogether)
{
    for (int voices : {1, 16}) {
        for (int block : {256, 100, 1}) {
            SCOPED_TRACE(testing::Message() << voices << " voices, blocks of " << block);
            KindTestRig rig;
            auto fade = rig.Make<SgCrossfadeNode>();
            SgNode::Connect(&rig.PolyConstant(std::vector<float>(size_t(voices), 0.0f)), &fade->a);
            SgNode::Connect(&rig.Constant(1), &fade->b);
            rig.Listen(fade->out);
            EXPECT_EQ(fade->GetVoiceCount(), voices);

            int doneAt = -1;
            for (int frame = 0; frame < 1200; frame += block) {
                rig.Render(block, block);
                if (fade->_done.load() && doneAt < 0)
                    doneAt = frame + block;
            }
            EXPECT_EQ(doneAt, (1000 + block - 1) / block * block);
            for (int v = 0; v < voices; ++v) {
                const std::vector<float> w = rig.Voice(v);
                for (size_t n = 0; n < w.size(); ++n) {
                    ASSERT_NEAR(w[n], std::min(1.0, double(n) * 0.001), 1e-6) << "voice " << v << " frame " << n;
                    if (n > 0) {
                        ASSERT_LE(w[n] - w[n - 1], 0.001f + 1e-6f) << "voice " << v << " frame " << n;
                    }
                }
                EXPECT_EQ(w[1000], 1.0f);
                EXPECT_EQ(w.back(), 1.0f);
            }
        }
    }
}

TEST(SgCrossfadeNode, CompilesEachVoiceThenOneAdvance)
{
    KindTestRig rig;
    auto fade = rig.Make<SgCrossfadeNode>();
    SgNode::Connect(&rig.PolyConstant({1, 2, 3}), &fade->a);
    rig.Listen(fade->out);
    ASSERT_EQ(fade->GetVoiceCount(), 3);
    EXPECT_EQ(RecordsOf(*fade), 4u);
    // A recompile goes on with the same fade.
    rig.Render(300);
    rig.patch.Compile();
    rig.Render(300);
    EXPECT_NEAR(rig.Voice(2)[599], 3 * (1 - 0.599), 1e-5);
}
