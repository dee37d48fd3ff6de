/*
 * Checks the filter kernels against known responses. The resonant low-pass is tested four ways:
 * its measured gain against the bilinear-mapped analog prototype, its clamping of out-of-range
 * cutoff and resonance, its stability with a minute of noise near half the rate, and the rule for
 * when it keeps or resets its coefficients. The plain biquad is checked for its per-frame
 * coefficient inputs, and the one-pole filters for their step responses. Most renders go through a
 * fresh state in short runs, so every check also covers state carried from one call to the next.
 */
#include "dsp/Filters.h"
#include "dsp/Oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// Renders `in` through a fresh resonant low-pass in runs of 64 frames.
std::vector<float> RenderResonant(const std::vector<float>& in, float cutoff, float resonance, uint64_t sampleRate)
{
    const size_t n = in.size();
    // Cutoff and resonance are per-frame arrays to the kernel, so a constant setting is given as
    // arrays filled with one value.
    std::vector<float> frequency(n, cutoff), q(n, resonance), out(n);
    BiQuad state;
    // The last run may be short: with 100 frames the runs are 64 and then 36.
    for (size_t start = 0; start < n; start += 64)
        RunResonantLowPass(state, frequency.data(), q.data(), in.data(), out.data(), start,
                           std::min<size_t>(64, n - start), sampleRate);
    return out;
}

// Gain of the analog prototype 1 / (s^2 + r s + 1) under the bilinear map, whose frequency
// warping puts the cutoff at tan(pi f / fs) = tan(pi fc / fs).
double AnalyticGain(double f, double cutoff, double resonance, double rate)
{
    // The ratio is 1 exactly at the cutoff, where the gain reduces to 1 / (1 - resonance); for
    // example, resonance 0.5 gives a gain of 2.
    const double w = std::tan(Pi * f / rate) / std::tan(Pi * cutoff / rate);
    return 1 / std::abs(std::complex<double>(1 - w * w, (1 - resonance) * w));
}

TEST(ResonantLowPass, GainMatchesTheAnalyticResponse)
{
    const double rate = 48000;
    const struct {
        double cutoff, resonance, f;
    } cases[] = {
        {1000, 0, 100},    {1000, 0, 1000},   {1000, 0, 4000},     {1000, 0, 12000},    {1000, 0.5, 1000},
        {1000, 0.5, 2000}, {1000, 0.9, 1000}, {1000, 0.9, 800},    {5000, 0.75, 5000},  {5000, 0.75, 16000},
        {200, 0.3, 50},    {200, 0.3, 3000},  {20000, 0.2, 12000}, {20000, 0.2, 20000},
    };
    for (const auto& c : cases) {
        // A whole number of cycles in the measured window, after the filter has settled.
        const int period = 48, settle = 96000, window = period * 200;
        const double f = c.f;
        std::vector<float> in(settle + window);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float)std::sin(2 * Pi * f * (double)i / rate);
        const std::vector<float> out = RenderResonant(in, (float)c.cutoff, (float)c.resonance, 48000);
        // This is a single-bin Fourier sum at f: over whole cycles, a sine of amplitude A sums to
        // A times window / 2, hence the factor 2 / window below.
        std::complex<double> sum = 0;
        for (int i = settle; i < settle + window; ++i)
            sum += (double)out[i] * std::polar(1.0, -2 * Pi * f * i / rate);
        const double gain = 2 * std::abs(sum) / window;
        const double expected = AnalyticGain(f, c.cutoff, c.resonance, rate);
        // The tolerance is relative, 0.2 % of the expected gain, so it stays meaningful deep in
        // the stopband.
        EXPECT_NEAR(gain, expected, expected * 2e-3)
            << "cutoff " << c.cutoff << ", resonance " << c.resonance << ", at " << f << " Hz";
    }
}

TEST(ResonantLowPass, ClampsCutoffAndResonance)
{
    std::vector<float> in(2000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float)std::sin(0.37 * (double)i) + (i % 7 == 0 ? 0.5f : 0.0f);
    // Each out-of-range setting must render bit-for-bit like its in-range twin. A cutoff at or
    // below zero acts as 20 Hz, one at or above half the rate acts as 0.49 times the rate, and
    // resonance is held to [0, 1].
    const struct {
        float cutoff, resonance, sameCutoff, sameResonance;
    } cases[] = {
        {0, 0.5f, 20, 0.5f},
        {-300, 0.5f, 20, 0.5f},
        {40000, 0.5f, 0.49f * 48000, 0.5f}, // kept just below half the rate: see below
        {24000, 0.5f, 0.49f * 48000, 0.5f},
        {1000, -1, 1000, 0},
        {1000, 2, 1000, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderResonant(in, c.cutoff, c.resonance, 48000),
                  RenderResonant(in, c.sameCutoff, c.sameResonance, 48000))
            << "cutoff " << c.cutoff << ", resonance " << c.resonance;
}

// A minute of white noise at the highest cutoffs: the output must not grow. (At exactly half
// the sample rate rounding put both poles on -1, and noise grew to hundreds.)
TEST(ResonantLowPass, StaysStableAtTheHighestCutoffs)
{
    for (uint64_t rate : {44100u, 48000u, 96000u})
        for (float resonance : {0.0f, 0.5f, 0.9f, 0.99f}) {
            // One minute in 256-frame runs: at 48000 Hz that is 11250 runs, so peaks are taken
            // over the first and last 1125.
            const uint64_t runs = rate * 60 / 256, tenth = runs / 10;
            float in[256], out[256], zero[256] = {}, frequency[256], q[256];
            // A cutoff equal to the rate itself, which the clamp brings down to the highest cutoff
            // allowed.
            std::fill_n(frequency, 256, (float)rate);
            std::fill_n(q, 256, resonance);
            NoiseState noise;
            BiQuad state;
            double first = 0, last = 0;
            for (uint64_t run = 0; run < runs; ++run) {
                RunNoise(noise, zero, in, 0, 256);
                for (float& x : in)
                    x = 2 * x - 1;
                RunResonantLowPass(state, frequency, q, in, out, 0, 256, rate);
                for (float y : out) {
                    if (run < tenth)
                        first = std::max(first, (double)std::abs(y));
                    else if (run >= runs - tenth)
                        last = std::max(last, (double)std::abs(y));
                }
            }
            // ASSERT ends the test here, because a non-finite peak would make the bounds below
            // meaningless.
            ASSERT_TRUE(std::isfinite(last)) << rate << " Hz, resonance " << resonance;
            EXPECT_LT(last, 1.5 * first) << rate << " Hz, resonance " << resonance;
            // The peak gain at the cutoff is 1 / (1 - resonance).
            EXPECT_LT(last, 4 / (1 - resonance)) << rate << " Hz, resonance " << resonance;
        }
}

// The coefficients are kept from one run to the next only while cutoff, resonance and rate
// hold to the bit: after every run they are those a fresh filter sets from the same inputs,
// or all zero where a NaN (input or cutoff) put the filter back to rest, after which they are
// set again.
TEST(ResonantLowPass, KeepsItsCoefficientsOnlyWhileItsInputsHold)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each run changes one thing from the run before: a repeat, then resonance, cutoff, rate, a
    // NaN input, a return to finite input, a NaN cutoff twice, and finally the first settings
    // again.
    const struct {
        float cutoff, resonance, input;
        uint64_t rate;
    } runs[] = {{1000, 0.5f, 0.25f, 48000}, {1000, 0.5f, 0.25f, 48000}, {1000, 0.7f, 0.25f, 48000},
                {1200, 0.7f, 0.25f, 48000}, {1200, 0.7f, 0.25f, 44100}, {1200, 0.7f, nan, 44100},
                {1200, 0.7f, 0.25f, 44100}, {nan, 0.7f, 0.25f, 44100},  {nan, 0.7f, 0.25f, 44100},
                {1000, 0.5f, 0.25f, 48000}};
    // A single state is shared by all runs, so coefficients from one run are still there for the
    // next.
    BiQuad state;
    std::vector<float> out(64);
    for (const auto& run : runs) {
        const std::vector<float> frequency(64, run.cutoff), q(64, run.resonance), in(64, run.input);
        RunResonantLowPass(state, frequency.data(), q.data(), in.data(), out.data(), 0, 64, run.rate);
        BiQuad fresh;
        // Where a NaN is fed, `fresh` keeps its default coefficients.
        if (!std::isnan(run.cutoff) && !std::isnan(run.input))
            SetResonantLowPass(fresh, run.cutoff, run.resonance, (float)run.rate);
        const float kept[] = {state.a1, state.a2, state.a3, state.b1, state.b2};
        const float set[] = {fresh.a1, fresh.a2, fresh.a3, fresh.b1, fresh.b2};
        // memcmp compares bit patterns, so a +0 against -0 mismatch or a NaN is caught, where ==
        // would pass or fail wrongly.
        EXPECT_EQ(std::memcmp(kept, set, sizeof kept), 0)
            << "cutoff " << run.cutoff << ", resonance " << run.resonance << ", rate " << run.rate;
    }
}

TEST(BiQuad, UsesItsCoefficientInputsAsTheyCome)
{
    // A ramp followed by silence, so delays and feedback tails both show up in the output.
    const std::vector<float> in = {1, 2, 3, 4, 5, 0, 0, 0};
    const struct {
        const char* name;
        float a1, a2, a3, b1, b2;
        std::vector<float> expected;
    } cases[] = {
        {"a1 = 1 passes", 1, 0, 0, 0, 0, {1, 2, 3, 4, 5, 0, 0, 0}},
        {"b1 = -1 integrates", 1, 0, 0, -1, 0, {1, 3, 6, 10, 15, 15, 15, 15}},
        {"a2 delays by one", 0, 1, 0, 0, 0, {0, 1, 2, 3, 4, 5, 0, 0}},
        {"a3 delays by two", 0, 0, 1, 0, 0, {0, 0, 1, 2, 3, 4, 5, 0}},
        {"b2 feeds back two frames back", 1, 0, 0, 0, -1, {1, 2, 4, 6, 9, 6, 9, 6}},
    };
    for (const auto& c : cases) {
        const size_t n = in.size();
        std::vector<float> a1(n, c.a1), a2(n, c.a2), a3(n, c.a3), b1(n, c.b1), b2(n, c.b2), out(n);
        BiQuad state;
        // Runs of 3, 3 and 2 frames, so both frames of history are carried across run boundaries.
        for (size_t i = 0; i < n; i += 3)
            RunBiQuad(state, in.data(), a1.data(), a2.data(), a3.data(), b1.data(), b2.data(), out.data(), i,
                      std::min<size_t>(3, n - i));
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(OnePoleFilters, StepResponses)
{
    const struct {
        const char* name;
        int kind; // 0 low-pass, 1 high-pass, 2 DC blocker
        float alpha;
        std::function<double(int)> expected; // for a step from 0 to 1 at frame 0
    } cases[] = {
        {"low-pass alpha 0.5", 0, 0.5f, [](int i) { return 1 - std::pow(0.5, i + 1); }},
        {"low-pass alpha 0 passes", 0, 0, [](int) { return 1.0; }},
        {"low-pass alpha above 1 freezes", 0, 7, [](int) { return 0.0; }},
        {"high-pass alpha 1 keeps DC", 1, 1, [](int) { return 1.0; }},
        {"high-pass alpha 0.9", 1, 0.9f, [](int i) { return std::pow(0.9, i + 1); }},
        {"high-pass alpha 0 is silent", 1, 0, [](int) { return 0.0; }},
        {"high-pass alpha below 0 is silent", 1, -3, [](int) { return 0.0; }},
        {"DC blocker", 2, 0, [](int i) { return std::pow(0.995f, i); }},
    };
    for (const auto& c : cases) {
        std::vector<float> alpha(100, c.alpha), in(100, 1.0f), out(100);
        LowPassState lp;
        HighPassState hp;
        DCBlocker dc;
        // Ten runs of 10 frames, so each filter's state crosses nine run boundaries.
        for (int i = 0; i < 100; i += 10) {
            if (c.kind == 0)
                RunLowPass(lp, alpha.data(), in.data(), out.data(), i, 10);
            else if (c.kind == 1)
                RunHighPass(hp, alpha.data(), in.data(), out.data(), i, 10);
            else
                RunDCBlocker(dc, in.data(), out.data(), i, 10);
        }
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR(out[i], c.expected(i), 1e-5) << c.name << ", frame " << i;
    }
}

} // namespace
