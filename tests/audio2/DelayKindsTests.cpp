/*
 * Tests the delay-like and stateful kinds (feedback delay, seconds-based delay, unit delays,
 * reverb, pitch shift and spline) by playing a fixed signal through each one inside a patch and
 * comparing the result with a reference computed directly. Play feeds its samples from a cursor
 * held in a shared object, so the signal moves one sample per frame processed and goes on across
 * recompiles. Render drives SgPatch::Process in host blocks whose lengths cycle through a list.
 * Listener wires a source to a speaker's left and compiles. Uneven lists such as 1, 255, 257, 600
 * check that results do not depend on where blocks split.
 */
#include "../dsp/TestSignals.h"
#include "FeedbackLoop.h"
#include "audio2/SgDelayNode.h"
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgPatch.h"
#include "audio2/SgReverbNode.h"
#include "audio2/SgSplineNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using TestSignals::Impulse;
using TestSignals::Noise;

// Plays a fixed signal once, one sample per frame processed, then zeros.
class Play : public SgNode {
public:
    // The samples and their cursor live in one shared Signal, so every program compiled from this
    // node reads the same position, and a recompile carries on from the last frame played.
    explicit Play(std::vector<float> samples)
        : _signal(std::make_shared<Signal>(Signal{std::move(samples), 0}))
    {
    }
    // Each voice's record advances the one shared cursor, so if several voices were compiled they
    // would take turns drawing from the same samples.
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            Play::Signal* signal;
            float* out;
            void Run(const SgProcessInfo& info) const
            {
                // Fills frames start to start + frames of this voice's buffer; once the samples
                // run out it writes zeros.
                for (uint64_t i = info.start; i < info.start + info.frames; ++i)
                    out[i] = signal->position < signal->samples.size() ? signal->samples[signal->position++] : 0.0f;
            }
        };
        program.Append(this, Kernel{program.Keep(_signal), out.GetData(voice)});
    }

    Output out{this, "out"};

private:
    struct Signal {
        std::vector<float> samples;
        // Index of the next sample to play; it only grows.
        size_t position;
    };
    std::shared_ptr<Signal> _signal;
};

// Renders `frames` frames of a patch whose speaker plays into one channel, in
// host blocks of the given lengths, cycled.
std::vector<float> Render(SgPatch& patch, int frames, const std::vector<int>& blocks = {256},
                          uint64_t sampleRate = 44100)
{
    std::vector<float> out(size_t(frames), 0.0f);
    int done = 0;
    for (size_t b = 0; done < frames; ++b) {
        SgProcessInfo info;
        // The last block is cut short so that exactly `frames` are processed: 1000 frames in
        // blocks {1, 255, 257, 600} run as 1, 255, 257, 487.
        info.frames = uint64_t(std::min(blocks[b % blocks.size()], frames - done));
        info.sampleRate = sampleRate;
        // Each block writes at the offset already done, so the speaker's single channel fills out
        // contiguously.
        info.output = out.data() + done;
        info.outputChannels = 1;
        patch.Process(info);
        done += int(info.frames);
    }
    return out;
}

// A patch that plays whatever is wired into its speaker's "left".
struct Listener {
    SgPatch patch;
    std::shared_ptr<SgSpeakerNode> speaker = std::make_shared<SgSpeakerNode>();

    explicit Listener(SgNode::Output& source)
    {
        SgNode::Connect(&source, &speaker->left);
        patch.AddNode(speaker);
        // Compiles once here; a test that changes a node's settings afterwards compiles again
        // itself.
        patch.Compile();
    }
};

TEST(FeedbackDelayNode, DelaysByOneChunkInsideACycleAndCopiesOutsideOne)
{
    // Inside: the impulse circles through the feedback delay once per chunk.
    {
        auto play = std::make_shared<Play>(Impulse(256, 10));
        auto add = std::make_shared<SgAddNode>();
        auto feedback = std::make_shared<SgFeedbackDelayNode>();
        SgNode::Connect(&play->out, &add->a);
        SgNode::Connect(&feedback->out, &add->b);
        SgNode::Connect(&add->sum, &feedback->in);
        Listener listener(feedback->out);
        const auto out = Render(listener.patch, 1024);
        // Expects 1 at frames 266, 522 and 778: inside the cycle the node puts out the previous
        // chunk's sum, so the impulse at 10 first shows one 256-frame chunk late and then comes
        // back every chunk.
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ(out[size_t(n)], n % 256 == 10 && n > 256 ? 1.0f : 0.0f) << "frame " << n;
    }
    // Outside: a plain copy, whatever the host's blocks.
    {
        const auto noise = Noise(1000, 1.0f);
        auto play = std::make_shared<Play>(noise);
        auto feedback = std::make_shared<SgFeedbackDelayNode>();
        SgNode::Connect(&play->out, &feedback->in);
        Listener listener(feedback->out);
        // With no cycle through it, the node must pass the noise through unchanged, however the
        // host splits the blocks.
        EXPECT_EQ(Render(listener.patch, 1000, {1, 255, 257, 600}), noise);
    }
}

TEST(DelayNode, CountsSecondsAt44100WhateverTheRateAndKeepsItsLineAcrossCompiles)
{
    auto play = std::make_shared<Play>(Impulse(10, 3));
    auto delay = std::make_shared<SgDelayNode>();
    auto one = KindTest::Value(1.0f);
    SgNode::Connect(&play->out, &delay->in);
    SgNode::Connect(&one->out, &delay->mix);
    SgNode::Connect(&one->out, &delay->time);
    Listener listener(delay->out);
    // At 48000 Hz a one-second time still means 44100 frames, so the impulse at frame 3 shows at
    // 44103.
    auto out = Render(listener.patch, 30000, {512}, 48000);
    // Recompiling at frame 30000, while the impulse is still inside the line, shows that the
    // line's contents survive the compile.
    listener.patch.Compile();
    const auto rest = Render(listener.patch, 15000, {512}, 48000);
    out.insert(out.end(), rest.begin(), rest.end());
    for (int n = 0; n < int(out.size()); ++n)
        ASSERT_EQ(out[size_t(n)], n == 44103 ? 1.0f : 0.0f) << "frame " << n;
}

TEST(DelayNode, RunsFrameByFrameInAPluckedStringLoop)
{
    // y[n] = x[n] + g/2 (y[n - L] + y[n - L - 1]): a delay of L - 1 frames and a
    // unit delay close the loop, a second unit delay gives the neighbour to average.
    const int period = 64, length = 3000;
    const float gain = 0.996f;
    auto burst = Noise(period, 1.0f);
    auto play = std::make_shared<Play>(burst);
    auto add = std::make_shared<SgAddNode>();
    auto delay = std::make_shared<SgDelayNode>();
    // The time is in seconds counted at 44100 frames a second, so (64 - 1) / 44100 asks for a
    // delay of 63 frames.
    auto mix = KindTest::Value(1.0f), time = KindTest::Value(float(period - 1) / 44100.0f), half = KindTest::Value(gain / 2.0f);
    Feedback::UnitDelay first, second;
    auto average = std::make_shared<SgAddNode>();
    auto scale = std::make_shared<SgMultNode>();
    SgNode::Connect(&play->out, &add->a);
    SgNode::Connect(&add->sum, &delay->in);
    SgNode::Connect(&mix->out, &delay->mix);
    SgNode::Connect(&time->out, &delay->time);
    SgNode::Connect(&delay->out, &first.write->in);
    SgNode::Connect(&first.read->out, &second.write->in);
    SgNode::Connect(&first.read->out, &average->a);
    SgNode::Connect(&second.read->out, &average->b);
    SgNode::Connect(&average->sum, &scale->a);
    SgNode::Connect(&half->out, &scale->b);
    SgNode::Connect(&scale->product, &add->b);
    Listener listener(add->sum);
    // Block lengths of 1, 255, 257 and 600 check that the loop, closed through one-frame delays,
    // gives the same result however the frames are split.
    const auto out = Render(listener.patch, length, {1, 255, 257, 600});

    std::vector<double> y(static_cast<size_t>(length));
    // The reference is built in double: the burst for the first period frames, then the averaged,
    // scaled feedback, with y[n - period - 1] counted as 0 at n = period.
    for (int n = 0; n < length; ++n) {
        y[size_t(n)] = n < period ? burst[size_t(n)] : 0.0;
        if (n >= period)
            y[size_t(n)] += gain / 2.0 * (y[size_t(n - period)] + (n > period ? y[size_t(n - period - 1)] : 0.0));
    }
    for (int n = 0; n < length; ++n)
        ASSERT_NEAR(out[size_t(n)], y[size_t(n)], 1e-4) << "frame " << n;
}

TEST(UnitDelay, TwoPairsMakeATwoPoleResonator)
{
    const double r = 0.999, w = 2.0 * 3.14159265358979 * 440.0 / 48000.0;
    // y = x + a1 y1 - a2 y2 puts the poles at radius r and angle w, which rings near 440 Hz at
    // 48000 Hz and decays slowly with r = 0.999.
    const float a1 = float(2.0 * r * std::cos(w)), a2 = float(r * r);
    const auto x = Noise(4000, 0.01f);
    auto play = std::make_shared<Play>(x);
    Feedback::Resonator resonator(play->out, a1, a2);
    Listener listener(resonator.Out());
    const auto out = Render(listener.patch, 4000, {64});

    // Held while the float reference runs, so its handling of tiny values is the same as the
    // engine's; ASSERT_EQ below needs the match to be exact.
    SgDenormalGuard denormals;
    float y1 = 0.0f, y2 = 0.0f;
    for (int n = 0; n < 4000; ++n) {
        // The feedback terms are combined before x is added; adding the floats in another order
        // could round differently and break the exact comparison.
        const float y = x[size_t(n)] + (a1 * y1 - a2 * y2);
        ASSERT_EQ(out[size_t(n)], y) << "frame " << n;
        y2 = y1;
        y1 = y;
    }
}

TEST(ReverbNode, EachVoiceKeepsItsOwnReverb)
{
    // Voice 0 dry, voice 1 wet, from one mono source.
    const auto noise = Noise(2000, 0.5f);
    auto play = std::make_shared<Play>(noise);
    // Two mix values make the reverb run two voices: voice 0 at mix 0 is dry, voice 1 at mix 1 is
    // wet.
    auto mixes = KindTest::Constant(std::vector<float>{0.0f, 1.0f});
    auto decay = KindTest::Value(0.8f);
    auto reverb = std::make_shared<SgReverbNode>();
    auto left = std::make_shared<SgTapNode>(), right = std::make_shared<SgTapNode>();
    SgNode::Connect(&play->out, &reverb->in);
    SgNode::Connect(&mixes->out, &reverb->mix);
    SgNode::Connect(&decay->out, &reverb->decay);
    SgNode::Connect(&reverb->outLeft, &left->in);
    SgNode::Connect(&reverb->outRight, &right->in);
    SgPatch patch;
    patch.AddNode(left);
    patch.AddNode(right);
    patch.Compile();
    // The speaker output is not used here; the taps collect both voices.
    Render(patch, 2000);

    Reverb wet;
    std::vector<float> one(2000, 1.0f), seconds(2000, 0.8f), wetLeft(2000), wetRight(2000);
    // A fresh Reverb run over all 2000 frames at mix 1 and decay 0.8 gives the wet voice's
    // expected output; the dry voice must equal the input on both sides.
    wet.Process(noise.data(), one.data(), seconds.data(), wetLeft.data(), wetRight.data(), 0, 2000);
    EXPECT_EQ(KindTest::Drain(*left, 0), noise);
    EXPECT_EQ(KindTest::Drain(*right, 0), noise);
    EXPECT_EQ(KindTest::Drain(*left, 1), wetLeft);
    EXPECT_EQ(KindTest::Drain(*right, 1), wetRight);
}

TEST(PitchShiftNode, TakesTheBlocksRate)
{
    auto node = std::make_shared<SgPitchShiftNode>();

    std::vector<float> sine(6000);
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = float(std::sin(2.0 * 3.14159265358979 * 300.0 * double(n) / 48000.0));
    auto play = std::make_shared<Play>(sine);
    auto ratio = KindTest::Value(-0.75f);
    SgNode::Connect(&play->out, &node->in);
    SgNode::Connect(&ratio->out, &node->shift);
    Listener listener(node->out);
    const auto out = Render(listener.patch, 6000, {1, 255, 257, 600}, 48000);

    PitchShifter reference;
    std::vector<float> expected(6000);
    const std::vector<float> shift(6000, 0.75f);
    // The reference runs at 48000 Hz, the rate Render passes with each block, so a match shows the
    // node took its rate from the blocks.
    reference.Process(sine.data(), shift.data(), expected.data(), 0, 6000, 48000.0f);
    EXPECT_EQ(out, expected);
}

TEST(SplineNode, MapsThroughTheCurveItWasCompiledWith)
{
    auto node = std::make_shared<SgSplineNode>();
    const std::vector<float> positions{-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    std::vector<float> twice = positions;
    twice.insert(twice.end(), positions.begin(), positions.end());
    // Each position is played twice: the first six frames before the curve is compiled, the last
    // six after.
    auto play = std::make_shared<Play>(twice);
    SgNode::Connect(&play->out, &node->x);
    float* y = node->y.GetData(0);
    // Prefilled with 5 so that a missing record shows as 5s in the output.
    std::fill_n(y, SgBufferSize, 5.0f);
    Listener listener(node->y);
    // No curve yet: no record, "y" keeps what it held.
    EXPECT_EQ(Render(listener.patch, 6), std::vector<float>(6, 5.0f));

    SgSpline spline;
    spline.Insert(0.0f, 0.0f);
    spline.Insert(1.0f, 2.0f);
    node->SetSpline(spline);
    listener.patch.Compile();
    spline.Insert(0.5f, 10.0f); // the node holds its own copy
    const auto out = Render(listener.patch, 6);
    // Traced from the two points (0, 0) and (1, 2): -1 gives 0, 0 gives 0, 0.25 gives 0.5, 0.5
    // gives 1, 1 gives 2 and 2 gives 2; the point at 0.5 with value 10 has no effect.
    const std::vector<float> expected{0.0f, 0.0f, 0.5f, 1.0f, 2.0f, 2.0f};
    EXPECT_EQ(out, expected);
}

} // namespace
