#include "dsp/Envelopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct EnvelopeRun {
    float a, d, s, r;
    std::vector<float> gate;
};

// Renders the gate through a fresh envelope at 44100 Hz in runs of 64 frames.
std::vector<float> RenderADSR(const EnvelopeRun& run)
{
    const size_t n = run.gate.size();
    std::vector<float> a(n, run.a), d(n, run.d), s(n, run.s), r(n, run.r), out(n);
    ADSR env;
    for (size_t start = 0; start < n; start += 64)
        RunADSR(env, a.data(), d.data(), s.data(), r.data(), run.gate.data(), out.data(), start,
                std::min<size_t>(64, n - start), 44100);
    return out;
}

std::vector<float> Gate(size_t frames, std::initializer_list<std::pair<size_t, float>> changes)
{
    std::vector<float> gate(frames);
    for (auto [frame, value] : changes)
        std::fill(gate.begin() + frame, gate.end(), value);
    return gate;
}

// Attack, decay, sustain and release against the straight segments they stand for: each slope
// is one peak per segment time, the decay stops at peak x sustain, the release at 0.
TEST(ADSR, FollowsItsSegmentsFrameByFrame)
{
    const double rate = 44100, peak = 0.8, a = 0.01, d = 0.1, s = 0.5, r = 0.2;
    const size_t on = 10, off = 6000;
    const std::vector<float> out = RenderADSR({(float)a, (float)d, (float)s, (float)r,
                                               Gate(12000, {{on, (float)peak}, {off, 0.0f}})});
    auto expected = [&](size_t i) -> double {
        if (i < on)
            return 0;
        const double k = (double)(i - on + 1); // the edge frame already advances
        const double attackFrames = a * rate, decayFrames = (1 - s) * d * rate;
        if (k < attackFrames)
            return peak * k / attackFrames;
        if (k < attackFrames + decayFrames)
            return peak * (1 - (k - attackFrames) / (d * rate));
        if (i < off)
            return peak * s;
        const double released = peak * s - peak * (double)(i - off + 1) / (r * rate);
        return std::max(released, 0.0);
    };
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected(i), 2e-4) << "frame " << i;
    // The peak is reached exactly in the 441st frame counted from the edge.
    EXPECT_LT(out[on + 439], 0.8f);
    EXPECT_EQ(out[on + 440], 0.8f);
    EXPECT_EQ(out[5000], 0.4f);
    EXPECT_EQ(out[12000 - 1], 0.0f);
}

TEST(ADSR, EdgeCasesOfTheSegments)
{
    const struct {
        const char* name;
        EnvelopeRun run;
        std::vector<std::pair<size_t, float>> expected; // frame, value
    } cases[] = {
        {"zero times complete each segment in its first frame",
         {0, 0, 0.5f, 0, Gate(100, {{10, 1.0f}, {50, 0.0f}})},
         {{9, 0.0f}, {10, 1.0f}, {11, 0.5f}, {49, 0.5f}, {50, 0.0f}}},
        {"sustain above 1 ends the decay at once, above the peak",
         {0, 1, 2, 1, Gate(100, {{10, 0.5f}})},
         {{10, 0.5f}, {11, 1.0f}, {99, 1.0f}}},
        {"a gate falling during the attack releases from where the attack got to",
         {1, 1, 1, 1, Gate(200, {{0, 1.0f}, {100, 0.0f}})},
         {{99, 100 / 44100.0f}, {100, 99 / 44100.0f}, {198, 1 / 44100.0f}}},
        {"a new edge during the release attacks again from the current value",
         {0.01f, 0, 1, 0.01f, Gate(700, {{0, 1.0f}, {500, 0.0f}, {600, 1.0f}})},
         {{499, 1.0f}, {599, 1 - 100 / 441.0f}, {600, 1 - 99 / 441.0f}, {620, 1 - 79 / 441.0f}}},
        {"gate height scales the envelope (velocity)",
         {0, 0, 0.5f, 0, Gate(20, {{5, 0.3f}})},
         {{5, 0.3f}, {6, 0.15f}, {19, 0.15f}}},
    };
    for (const auto& c : cases) {
        const std::vector<float> out = RenderADSR(c.run);
        for (auto [frame, value] : c.expected)
            EXPECT_NEAR(out[frame], value, 1e-5) << c.name << ", frame " << frame;
    }
}

TEST(ADSR, RatesAreTakenAtTheFirstFrameOfEachRun)
{
    std::vector<float> a(128, 0.01f), zero(128), one(128, 1), out(128);
    a[1] = 0; // ignored: inside the run
    ADSR env;
    RunADSR(env, a.data(), one.data(), one.data(), one.data(), one.data(), out.data(), 0, 64, 48000);
    EXPECT_EQ(env.attackRate, 1 / (48000.0f * 0.01f));
    EXPECT_EQ(env.sampleRate, 48000u);
    EXPECT_NEAR(out[1], 2 / 480.0, 1e-6);
}

TEST(EnvFollow, RisesByThirtyAndFallsByOnePercentPerFrame)
{
    std::vector<float> in(200), out(200);
    std::fill(in.begin(), in.begin() + 100, -1.0f); // the level follows |in|
    PeakLevel follower;
    RunEnvFollow(follower, in.data(), out.data(), 0, 200);
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(out[i], 1 - std::pow(0.7, i + 1), 1e-6) << "frame " << i;
    for (int i = 100; i < 200; ++i)
        ASSERT_NEAR(out[i], out[99] * std::pow(0.99, i - 99), 1e-6) << "frame " << i;
}

TEST(SampleAndHold, TakesTheInputOnRisingTriggerEdgesOnly)
{
    std::vector<float> in(10), trigger = {0, 0, 1, 1, 1, 0, -1, 2, 0, 0}, out(10);
    for (int i = 0; i < 10; ++i)
        in[i] = 10.0f + i;
    SampleAndHold hold;
    RunSampleAndHold(hold, in.data(), trigger.data(), out.data(), 0, 10);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 12, 12, 12, 12, 12, 17, 17, 17}));
}

// A square wave alternating two frames at -1 and two at +1: the first passage measures from
// the voice's first frame (2.5 frames), every later one the true period of 4 frames.
TEST(ZeroCross, MeasuresTheTimeBetweenUpwardPassages)
{
    std::vector<float> in(64), out(64);
    for (int i = 0; i < 64; ++i)
        in[i] = i % 4 < 2 ? -1.0f : 1.0f;
    ZeroCross zc;
    for (int i = 0; i < 64; ++i)
        RunZeroCross(zc, in.data(), out.data(), i, 1);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 44100 / 2.5f);
    EXPECT_EQ(out[5], 44100 / 2.5f);
    for (int i = 6; i < 64; ++i)
        ASSERT_EQ(out[i], 44100 / 4.0f) << "frame " << i;
}

TEST(ZeroCross, ReadsTheTrueFrequencyOfASine)
{
    for (double frequency : {50.0, 440.0, 5000.0, 11000.0}) {
        const int frames = 44100;
        std::vector<float> in(frames), out(frames);
        for (int i = 0; i < frames; ++i)
            in[i] = (float)std::sin(2 * M_PI * frequency * i / 44100 + 0.3);
        ZeroCross zc;
        for (int start = 0; start < frames; start += 256)
            RunZeroCross(zc, in.data(), out.data(), start, std::min(256, frames - start));
        // The linear interpolation of the passage errs a little either way, never a frame.
        EXPECT_NEAR(out.back(), frequency, frequency * 2e-3) << frequency << " Hz";
    }
}

TEST(ZeroCross, EdgeCases)
{
    // A new voice whose input starts positive passes zero from exactly 0 in no time: period 0
    // reads as 0.
    ZeroCross zc;
    std::vector<float> in = {1, 1}, out(2, -1.0f);
    RunZeroCross(zc, in.data(), out.data(), 0, 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0}));

    // A constant positive input never passes zero; the counter saturates instead of wrapping.
    ZeroCross held;
    held.framesSincePassage = INT32_MAX - 5;
    held.output = 123;
    held.lastInput = 1;
    std::vector<float> positive(16, 1.0f), negative(2, -1.0f), heldOut(16);
    RunZeroCross(held, positive.data(), heldOut.data(), 0, 16);
    EXPECT_EQ(heldOut[15], 123.0f);
    EXPECT_EQ(held.framesSincePassage, INT32_MAX);
    RunZeroCross(held, negative.data(), heldOut.data(), 0, 2);
    RunZeroCross(held, positive.data(), heldOut.data(), 0, 1);
    EXPECT_NEAR(heldOut[0], 44100 / (double)INT32_MAX, 1e-9);
}

} // namespace
