/*
 * Tests a stereo reverb by driving it with an impulse or with noise at a steady mix and decay. The
 * tests check how fast the tail falls, how out-of-range decay and mix values are clamped, recovery
 * from NaN and infinity, and that run length and in-place use leave the output unchanged.
 * Reverberate feeds Process in cycled runs into separate left and right buffers, and Rms measures
 * the level of a stretch for the decay and recovery checks.
 */
#include "dsp/Reverb.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSignals::Noise;

constexpr int Rate = 44100;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the reverb over the signal in runs of the given lengths, cycled, with
// "mix" and "decay" held steady.
Stereo Reverberate(Reverb& reverb, const std::vector<float>& in, float mix, float decay,
                   const std::vector<int>& runs = {256})
{
    // Process takes per-frame mix and decay arrays and no sample rate; each call gets the full
    // arrays with a start frame, and the last run is cut to the frames left.
    const std::vector<float> mixes(in.size(), mix), decays(in.size(), decay);
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    int done = 0;
    for (std::size_t r = 0; done < int(in.size()); ++r) {
        const int frames = std::min(runs[r % runs.size()], int(in.size()) - done);
        reverb.Process(in.data(), mixes.data(), decays.data(), out.left.data(), out.right.data(), done, frames);
        done += frames;
    }
    return out;
}

Stereo Reverberate(const std::vector<float>& in, float mix, float decay, const std::vector<int>& runs = {256})
{
    auto reverb = std::make_unique<Reverb>();
    return Reverberate(*reverb, in, mix, decay, runs);
}

double Rms(const std::vector<float>& signal, int from, int length)
{
    // Root mean square of signal[from, from + length), summed in double.
    double sum = 0.0;
    for (int n = from; n < from + length; ++n)
        sum += double(signal[n]) * signal[n];
    return std::sqrt(sum / length);
}

TEST(Reverb, TailFallsSixtyDecibelsPerDecayTime)
{
    for (const float decay : {0.5f, 1.0f, 2.0f}) {
        std::vector<float> impulse(3 * Rate);
        impulse[0] = 1.0f;
        // A mix of 1 gives the wet signal alone, so the impulse's tail is measured directly.
        const auto out = Reverberate(impulse, 1.0f, decay);
        // Two windows one second apart, well after the early echoes.
        const int window = Rate / 10, early = Rate / 5;
        for (const auto* channel : {&out.left, &out.right}) {
            // Decay is the time for a 60 dB fall, so one second later the level should be 60 /
            // decay dB lower within 10%, e.g. 30 ± 3 dB for a decay of 2.
            const double fall = 20.0 * std::log10(Rms(*channel, early, window) / Rms(*channel, early + Rate, window));
            EXPECT_NEAR(fall, 60.0 / decay, 6.0 / decay) << "decay " << decay;
        }
    }
}

TEST(Reverb, DecayBelowTheShortestActsAsTheShortest)
{
    const auto noise = Noise(4096);
    // Decays of 0.01 and below, and NaN, must all give exactly the output of 0.01.
    const auto shortest = Reverberate(noise, 0.7f, 0.01f);
    for (const float decay : {0.0f, -2.0f, 0.001f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto out = Reverberate(noise, 0.7f, decay);
        EXPECT_EQ(out.left, shortest.left) << "decay " << decay;
        EXPECT_EQ(out.right, shortest.right) << "decay " << decay;
    }
}

TEST(Reverb, MixIsHeldBetweenDryAndWetWithoutWarnings)
{
    const auto noise = Noise(4096);
    const auto wet = Reverberate(noise, 1.0f, 1.0f);
    const struct {
        const char* name;
        float mix;
        bool dry;
    } cases[] = {
        {"zero", 0.0f, true},
        {"negative", -1.0f, true},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"above one", 5.0f, false},
        {"infinite", std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& c : cases) {
        // Both streams are captured, so any message printed while clamping the mix fails the test.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const auto out = Reverberate(noise, c.mix, 1.0f);
        EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "") << c.name;
        // A mix at or below 0, or NaN, passes the input through unchanged on both channels; a mix
        // above 1, or infinite, gives exactly the mix-1 output.
        EXPECT_EQ(out.left, c.dry ? noise : wet.left) << c.name;
        EXPECT_EQ(out.right, c.dry ? noise : wet.right) << c.name;
    }
}

TEST(Reverb, RecoversFromNotANumber)
{
    auto in = Noise(3 * Rate);
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[5000] = std::numeric_limits<float>::infinity();
    const auto out = Reverberate(in, 0.5f, 2.0f);
    // Finite again once the last bad value has left the delay lines, and still reverberating.
    for (int n = Rate; n < 3 * Rate; ++n) {
        ASSERT_TRUE(std::isfinite(out.left[n])) << "frame " << n;
        ASSERT_TRUE(std::isfinite(out.right[n])) << "frame " << n;
    }
    // The last second must still hold a tail above 0.1 RMS, so a muted output does not pass as
    // recovery.
    EXPECT_GT(Rms(out.left, 2 * Rate, Rate), 0.1);
}

TEST(Reverb, ResultDoesNotDependOnRunLengths)
{
    // A decay that changes between runs makes the run boundaries matter, so hold it.
    const auto noise = Noise(4096);
    const auto whole = Reverberate(noise, 0.4f, 1.5f, {1024});
    for (const auto& runs : std::vector<std::vector<int>>{{256}, {1, 255, 257, 600}, {1}}) {
        // Runs of 1 and of odd lengths must give left and right outputs that match the 1024-frame
        // runs bit for bit.
        const auto out = Reverberate(noise, 0.4f, 1.5f, runs);
        EXPECT_EQ(out.left, whole.left) << "first run " << runs[0];
        EXPECT_EQ(out.right, whole.right) << "first run " << runs[0];
    }
    // The left output may be the input.
    auto reverb = std::make_unique<Reverb>();
    auto buffer = noise;
    std::vector<float> right(noise.size());
    const std::vector<float> mixes(noise.size(), 0.4f), decays(noise.size(), 1.5f);
    // Writing the left output into the input buffer must give the same result as separate buffers.
    reverb->Process(buffer.data(), mixes.data(), decays.data(), buffer.data(), right.data(), 0, 4096);
    EXPECT_EQ(buffer, whole.left);
}

} // namespace
