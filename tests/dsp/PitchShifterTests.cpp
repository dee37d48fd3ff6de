/*
 * Tests a pitch shifter and its Fourier transform by feeding generated sines and noise through it
 * in runs. The tests check latency, gain, the frequency of the result, extreme ratios, bad input,
 * and that run length and in-place use leave the output unchanged. Shift drives Process over a
 * whole buffer with one constant ratio, and StrongestFrequency measures the pitch of a stretch of
 * the result. Several tests first set public state such as synthesisPhase, queuePosition and the
 * queues directly, then process.
 */
#include "dsp/PitchShifter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int Rate = 44100;

// Starts at phase 0 and samples at Rate, so n / Rate is the time of frame n.
std::vector<float> Sine(int length, double frequency, double amplitude = 1.0)
{
    std::vector<float> signal(length);
    for (int n = 0; n < length; ++n)
        signal[n] = float(amplitude * std::sin(2.0 * Pi * frequency * n / Rate));
    return signal;
}

// Runs the shifter over the signal in runs of the given lengths, cycled.
std::vector<float> Shift(PitchShifter& shifter, const std::vector<float>& in, float ratio,
                         const std::vector<int>& runs = {256})
{
    // Process takes whole arrays plus a start frame and a count, so each call passes the same base
    // pointers and only done moves on; run lengths cycle, e.g. {1, 255} gives calls of 1, 255, 1,
    // 255 frames.
    const std::vector<float> shift(in.size(), ratio);
    std::vector<float> out(in.size());
    int done = 0;
    for (std::size_t r = 0; done < int(in.size()); ++r) {
        // The last run is cut to the frames left, so the calls always cover exactly the input
        // length.
        const int frames = std::min(runs[r % runs.size()], int(in.size()) - done);
        shifter.Process(in.data(), shift.data(), out.data(), done, frames, Rate);
        done += frames;
    }
    return out;
}

std::vector<float> Shift(const std::vector<float>& in, float ratio, const std::vector<int>& runs = {256})
{
    auto shifter = std::make_unique<PitchShifter>();
    return Shift(*shifter, in, ratio, runs);
}

// Frequency of the strongest component of signal[from, from + length): a
// Hann-windowed DFT scanned in 1 Hz steps, refined by a parabola through the peak.
double StrongestFrequency(const std::vector<float>& signal, int from, int length)
{
    // Correlates the Hann-windowed stretch with a complex exponential at any frequency, not only
    // at a DFT bin, so the scans can step finer than Rate / length.
    auto magnitude = [&](double frequency) {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * Pi * n / length);
            sum += w * signal[from + n] * std::polar(1.0, -2.0 * Pi * frequency * n / Rate);
        }
        return std::abs(sum);
    };
    // A coarse scan over [100, 2000) Hz in 5 Hz steps, then a 0.25 Hz scan within 5 Hz of its
    // best; components outside that range are never found.
    double best = 100.0, bestMagnitude = 0.0;
    for (double f = 100.0; f < 2000.0; f += 5.0)
        if (const double m = magnitude(f); m > bestMagnitude) {
            best = f;
            bestMagnitude = m;
        }
    for (double f = best - 5.0; f <= best + 5.0; f += 0.25)
        if (const double m = magnitude(f); m > bestMagnitude) {
            best = f;
            bestMagnitude = m;
        }
    // Fits a parabola through the magnitudes 0.25 Hz either side: equal neighbours leave best
    // unchanged, and a larger neighbour below moves the estimate down by at most 0.125 Hz.
    const double below = magnitude(best - 0.25), above = magnitude(best + 0.25);
    return best + 0.25 * 0.5 * (below - above) / (below - 2.0 * bestMagnitude + above);
}

TEST(FourierTransform, MatchesTheDefiningSum)
{
    const int size = 64;
    // Noise(2 * size) gives size complex values with real and imaginary parts interleaved; the
    // comparison below requires the transform to work in place, unscaled, with sign as the sign of
    // the exponent.
    const auto data = TestSignals::Noise(2 * size);
    for (const int sign : {-1, 1}) {
        auto transformed = data;
        FourierTransform(transformed.data(), size, sign);
        for (int k = 0; k < size; ++k) {
            std::complex<double> sum;
            for (int n = 0; n < size; ++n)
                sum += std::complex<double>(data[2 * n], data[2 * n + 1]) * std::polar(1.0, sign * 2.0 * Pi * k * n / size);
            EXPECT_NEAR(transformed[2 * k], sum.real(), 1e-4) << "sign " << sign << ", bin " << k;
            EXPECT_NEAR(transformed[2 * k + 1], sum.imag(), 1e-4) << "sign " << sign << ", bin " << k;
        }
    }
}

TEST(PitchShifter, UnitRatioGivesTheInputLaterAndOneAndAHalfTimesLouder)
{
    const auto in = Sine(8192, 440.0);
    const auto out = Shift(in, 1.0f);
    // The first 256 frames must be exact silence; from frame 4096 the output is the input of 1024
    // frames earlier, the first half being left for the overlapping frames to build up.
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(out[n], 0.0f) << "frame " << n;
    // The Hann window at analysis and synthesis, four frames overlapping: gain 1.5.
    for (int n = 4096; n < 8192; ++n)
        ASSERT_NEAR(out[n], 1.5f * in[n - 1024], 0.02f) << "frame " << n;
}

TEST(PitchShifter, ShiftsBySteadyRatio)
{
    const struct {
        float ratio;
        double expected;
    } cases[] = {{2.0f, 880.0}, {0.5f, 220.0}, {1.5f, 660.0}, {-2.0f, 880.0}};
    // Measured over the second half with a tolerance of 0.5% of the target, e.g. 880 ± 4.4 Hz.
    const auto in = Sine(16384, 440.0);
    for (const auto& c : cases) {
        const auto out = Shift(in, c.ratio);
        EXPECT_NEAR(StrongestFrequency(out, 8192, 8192), c.expected, c.expected * 0.005) << "ratio " << c.ratio;
    }
    // A negative ratio is taken by its magnitude: the output is identical sample for sample.
    EXPECT_EQ(Shift(in, -2.0f), Shift(in, 2.0f));
}

TEST(PitchShifter, KeepsItsPitchAfterHoursOfPhase)
{
    // What hours of running leave in the accumulated phases: large floats
    // whose fraction is gone.
    auto shifter = std::make_unique<PitchShifter>();
    // Every float near 1e9 is a multiple of 64, so these phases carry no usable angle.
    for (float& phase : shifter->synthesisPhase)
        phase = 1.0e9f;
    const auto out = Shift(*shifter, Sine(16384, 440.0), 2.0f);
    EXPECT_NEAR(StrongestFrequency(out, 8192, 8192), 880.0, 880.0 * 0.005);
    // Processing must wrap each bin's phase back into [-pi, pi], with 1e-6 allowed for rounding.
    for (int k = 0; k <= PitchShifter::HighestBin; ++k)
        ASSERT_LE(std::fabs(shifter->synthesisPhase[k]), float(Pi) + 1e-6f) << "bin " << k;
}

TEST(PitchShifter, RatioZeroGivesASteadyLevel)
{
    // Every bin lands in bin 0 with frequency 0.
    const auto out = Shift(Sine(8192, 440.0), 0.0f);
    float lowest = out[4096], highest = out[4096];
    for (int n = 4096; n < 8192; ++n) {
        lowest = std::min(lowest, out[n]);
        highest = std::max(highest, out[n]);
    }
    // A steady positive level: its spread over the second half stays under 0.1% of its highest
    // value.
    EXPECT_GT(lowest, 0.0f);
    EXPECT_LT(highest - lowest, 1e-3f * highest);
}

TEST(PitchShifter, RatiosOutsideTheBinsLeaveSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto in = Sine(4096, 440.0);
    for (const float ratio : {nan, inf, -inf}) {
        // NaN and infinite ratios must give exact silence, while a huge finite ratio need only
        // stay finite.
        const auto out = Shift(in, ratio);
        for (int n = 0; n < 4096; ++n)
            ASSERT_EQ(out[n], 0.0f) << "ratio " << ratio << ", frame " << n;
    }
    for (const float x : Shift(in, 1.0e30f))
        ASSERT_TRUE(std::isfinite(x));
}

TEST(PitchShifter, RecoversFromABurstOfNotANumber)
{
    auto in = Sine(16384, 440.0);
    for (int n = 1000; n < 1100; ++n)
        in[n] = n % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto out = Shift(in, 2.0f);
    // After the burst at frames 1000 to 1099, alternating NaN and infinity, the second half must
    // be finite again and still shifted to 880 Hz.
    for (int n = 8192; n < 16384; ++n)
        ASSERT_TRUE(std::isfinite(out[n])) << "frame " << n;
    EXPECT_NEAR(StrongestFrequency(out, 8192, 8192), 880.0, 880.0 * 0.005);
}

TEST(PitchShifter, ProcessesAFrameWhenTheQueueFills)
{
    auto shifter = std::make_unique<PitchShifter>();
    // Starts 24 frames short of a full queue: the 24th frame of the run brings it to 1024 and
    // triggers a frame, after which queuePosition drops back to 768.
    shifter->queuePosition = 1000;
    for (int i = 0; i < PitchShifter::Step; ++i)
        shifter->outputQueue[i] = float(i + 1);
    std::vector<float> in(100), out(100);
    for (int n = 24; n < 100; ++n)
        in[n] = float(n + 1000);
    const float shift = 1.0f;
    // Until the frame fires, output frame n is outputQueue[queuePosition + n - 768]: frame 0 reads
    // entry 232, which holds 233.
    shifter->Process(in.data(), &shift, out.data(), 0, 100, Rate);

    // 24 frames drain the old output queue, then a frame is processed (silent
    // input, silent output) and the remaining 76 inputs queue up behind the latency.
    for (int n = 0; n < 24; ++n)
        EXPECT_EQ(out[n], float(233 + n));
    for (int n = 24; n < 100; ++n)
        EXPECT_EQ(out[n], 0.0f);
    // The 76 inputs that follow the frame are stored from index 768 on.
    EXPECT_EQ(shifter->queuePosition, 768 + 76);
    for (int n = 24; n < 100; ++n)
        EXPECT_EQ(shifter->inputQueue[768 + n - 24], in[n]);
}

TEST(PitchShifter, ResultDoesNotDependOnRunLengths)
{
    const auto in = TestSignals::Noise(4096);
    // Runs of 1 and of odd lengths put run boundaries at every frame and across queue fills; every
    // split must match the 1024-frame runs bit for bit.
    const auto whole = Shift(in, 1.3f, {1024});
    for (const auto& runs : std::vector<std::vector<int>>{{256}, {1, 255, 257, 600}, {1}})
        EXPECT_EQ(Shift(in, 1.3f, runs), whole) << "first run " << runs[0];
    // The output may be the input.
    auto shifter = std::make_unique<PitchShifter>();
    auto buffer = in;
    const std::vector<float> shift(in.size(), 1.3f);
    // One buffer passed as both input and output must give the same result as separate buffers.
    shifter->Process(buffer.data(), shift.data(), buffer.data(), 0, 4096, Rate);
    EXPECT_EQ(buffer, whole);
}

} // namespace
