#include "dsp/BandLimitedStep.h"
#include "dsp/Oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

enum Wave { Sine, Pulse, Triangle, Saw };
const char* const WaveNames[] = {"sine", "pulse", "triangle", "saw"};

struct OscInputs {
    float pitch = 440;
    float amplitude = 1;
    float shape = 0;
    std::function<float(uint64_t)> sync = [](uint64_t) { return 0.0f; };
};

// Renders `frames` frames of a fresh oscillator in runs of 256.
std::vector<float> RenderOsc(Wave wave, const OscInputs& inputs, uint64_t frames, uint64_t sampleRate)
{
    AnalogOsc osc;
    std::vector<float> pitch(frames, inputs.pitch), amplitude(frames, inputs.amplitude), shape(frames, inputs.shape),
        sync(frames), out(frames);
    for (uint64_t i = 0; i < frames; ++i)
        sync[i] = inputs.sync(i);
    for (uint64_t start = 0; start < frames; start += 256) {
        const uint64_t n = std::min<uint64_t>(256, frames - start);
        switch (wave) {
        case Sine:
            RunAnalogOscSine(osc, pitch.data(), sync.data(), amplitude.data(), out.data(), start, n, sampleRate);
            break;
        case Pulse:
            RunAnalogOscPulse(osc, pitch.data(), sync.data(), amplitude.data(), shape.data(), out.data(), start, n,
                              sampleRate);
            break;
        case Triangle:
            RunAnalogOscTriangle(osc, pitch.data(), sync.data(), amplitude.data(), out.data(), start, n, sampleRate);
            break;
        case Saw:
            RunAnalogOscSaw(osc, pitch.data(), sync.data(), amplitude.data(), shape.data(), out.data(), start, n,
                            sampleRate);
            break;
        }
    }
    return out;
}

double Fraction(double x) { return x - std::floor(x); }

TEST(AnalogOsc, SineFollowsItsPhaseFromZero)
{
    const std::vector<float> out = RenderOsc(Sine, {}, 256, 44100);
    ASSERT_EQ(out.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(out[i], std::sin(TwoPi * Fraction(i * 440.0 / 44100)), 1e-6) << "frame " << i;
}

TEST(AnalogOsc, TriangleAveragesTwoHalfSteps)
{
    // +1 at phase 0, -1 at phase 0.5, sampled at the two half steps of each frame.
    auto triangle = [](double phase) { return 4 * std::abs(Fraction(phase) - 0.5) - 1; };
    const double h = 0.5 * 1000.0 / 48000;
    const std::vector<float> out = RenderOsc(Triangle, {.pitch = 1000}, 2000, 48000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR(out[i], 0.5 * (triangle((2 * i + 1) * h) + triangle((2 * i + 2) * h)), 1e-5) << "frame " << i;
}

// Away from its discontinuities (once the band-limiting corrections of the last one have run
// out) the pulse and the saw are exactly their naive waves.
TEST(AnalogOsc, PulseAndSawAreTheirNaiveShapesBetweenSteps)
{
    const double rate = 48000, frequency = 100, d = frequency / rate;
    const double sawOffset = 5.473 * frequency / rate;
    const struct {
        Wave wave;
        float shape;
        std::function<double(double)> naive; // of the phase after the frame's advance
        std::vector<double> steps;           // phases of the discontinuities
    } cases[] = {
        {Pulse, 0, [](double p) { return p < 0.5 ? 1.0 : -1.0; }, {0, 0.5}},
        {Pulse, 0.5, [](double p) { return p < 0.25 ? 1.0 : -1.0; }, {0, 0.25}},
        {Saw, 0, [&](double p) { return 2 * p - 1 - sawOffset; }, {0}},
        {Saw, 1, [&](double p) { return Fraction(2 * p) - 0.5 - sawOffset; }, {0, 0.5}},
        {Saw, 0.5, [&](double p) { return p + Fraction(p + 0.25) - 1 - sawOffset; }, {0, 0.75}},
    };
    for (const auto& c : cases) {
        const std::vector<float> out = RenderOsc(c.wave, {.pitch = (float)frequency, .shape = c.shape}, 4800, 48000);
        int checked = 0;
        for (int i = 40; i < 4800; ++i) {
            const double phase = Fraction((i + 1) * d);
            bool nearStep = false;
            for (double step : c.steps)
                nearStep = nearStep || Fraction(phase - step) < 33 * d || Fraction(step - phase) < 2 * d;
            if (nearStep)
                continue;
            ++checked;
            ASSERT_NEAR(out[i], c.naive(phase), 2e-6) << WaveNames[c.wave] << " shape " << c.shape << " frame " << i;
        }
        EXPECT_GT(checked, 3000) << WaveNames[c.wave] << " shape " << c.shape;
    }
}

TEST(AnalogOsc, NewPulseStartsWithABandLimitedRise)
{
    // The last naive value starts at 0: frame 0 detects a rise with fraction 1, so frames 0 to 3
    // are 1 - 2 R at whole frames 1 to 4 of the published residual.
    const std::vector<float> out = RenderOsc(Pulse, {.pitch = 100}, 64, 44100);
    const float published[] = {0.998975f, 0.931311f, 0.448198f, -0.180115f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], 1 - 2 * published[i], 1e-3) << "frame " << i;
    for (int i = 32; i < 64; ++i)
        EXPECT_EQ(out[i], 1.0f) << "frame " << i;
}

// The naive saw is shifted down by 5.473 x frequency / rate so that, with the mean its
// corrections add, the band-limited saw is centred on 0.
TEST(AnalogOsc, BandLimitedSawIsCentred)
{
    for (float pitch : {100.0f, 1000.0f, 3000.0f}) {
        const int period = (int)std::lround(48000 / pitch), cycles = (int)pitch;
        const std::vector<float> out = RenderOsc(Saw, {.pitch = pitch}, 960 + period * cycles, 48000);
        double sum = 0;
        for (int i = 960; i < 960 + period * cycles; ++i)
            sum += out[i];
        EXPECT_NEAR(sum / (period * cycles), 0, 1e-3) << pitch << " Hz";
    }
}

TEST(AnalogOsc, PulseShapeSetsTheDutyCycle)
{
    for (float shape : {0.0f, 0.5f, 0.8f, 1.0f}) {
        const std::vector<float> out = RenderOsc(Pulse, {.pitch = 100, .shape = shape}, 48000 + 960, 48000);
        int high = 0;
        for (int i = 960; i < 48000 + 960; ++i)
            high += out[i] > 0;
        EXPECT_NEAR(high / 48000.0, (1 - shape) * 0.5, 0.002) << "shape " << shape;
    }
    const std::vector<float> low = RenderOsc(Pulse, {.pitch = 100, .shape = 1}, 1000, 48000);
    for (int i = 32; i < 1000; ++i)
        ASSERT_EQ(low[i], -1.0f) << "frame " << i;
}

// Counts cycles over one second by upward passages through zero (with hysteresis, so ringing
// after a band-limited step is not counted twice). At 9 kHz the pulse and saw are half sine,
// half band-limited wave, whose delay partly cancels the sine: the hysteresis follows the level.
TEST(AnalogOsc, EveryWavePlaysItsPitch)
{
    for (Wave wave : {Sine, Pulse, Triangle, Saw})
        for (float pitch : {55.0f, 440.0f, 1760.0f, 5000.0f, 9000.0f, 12000.0f}) {
            const std::vector<float> out = RenderOsc(wave, {.pitch = pitch}, 48000, 48000);
            float peak = 0;
            for (float x : out)
                peak = std::max(peak, std::abs(x));
            int cycles = 0;
            bool armed = false;
            for (float x : out) {
                if (x < -0.3f * peak)
                    armed = true;
                if (armed && x > 0.3f * peak) {
                    ++cycles;
                    armed = false;
                }
            }
            EXPECT_NEAR(cycles, pitch, 1) << WaveNames[wave] << " at " << pitch;
        }
}

TEST(AnalogOsc, PitchIsClampedToZeroAndHalfTheRate)
{
    for (Wave wave : {Sine, Pulse, Triangle, Saw}) {
        EXPECT_EQ(RenderOsc(wave, {.pitch = -50}, 600, 48000), RenderOsc(wave, {.pitch = 0}, 600, 48000))
            << WaveNames[wave];
        EXPECT_EQ(RenderOsc(wave, {.pitch = 1e9f}, 600, 48000), RenderOsc(wave, {.pitch = 24000}, 600, 48000))
            << WaveNames[wave];
    }
    // Standing still at phase 0: the saw holds -1, the pulse +1, with no correction (d = 0).
    const std::vector<float> saw = RenderOsc(Saw, {.pitch = 0}, 300, 48000);
    const std::vector<float> pulse = RenderOsc(Pulse, {.pitch = 0}, 300, 48000);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(saw[i], -1.0f) << "frame " << i;
        ASSERT_EQ(pulse[i], 1.0f) << "frame " << i;
    }
}

TEST(AnalogOsc, AmplitudeScalesEveryFrame)
{
    for (Wave wave : {Sine, Pulse, Triangle, Saw}) {
        const std::vector<float> full = RenderOsc(wave, {.pitch = 700, .shape = 0.3f}, 1000, 48000);
        const std::vector<float> half = RenderOsc(wave, {.pitch = 700, .amplitude = 0.5f, .shape = 0.3f}, 1000, 48000);
        const std::vector<float> silent = RenderOsc(wave, {.pitch = 700, .amplitude = 0, .shape = 0.3f}, 1000, 48000);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(half[i], 0.5f * full[i]) << WaveNames[wave] << " frame " << i;
            ASSERT_EQ(silent[i], 0.0f) << WaveNames[wave] << " frame " << i;
        }
    }
}

TEST(AnalogOsc, PulseAndSawArePureSinesFrom10kHz)
{
    const double rate = 48000;
    for (Wave wave : {Pulse, Saw}) {
        // At 12 kHz the wave is a sine of the phase after each frame's advance.
        const std::vector<float> pure = RenderOsc(wave, {.pitch = 12000}, 500, 48000);
        for (int i = 0; i < 500; ++i)
            ASSERT_NEAR(pure[i], std::sin(TwoPi * Fraction((i + 1) * 12000 / rate)), 1e-5)
                << WaveNames[wave] << " frame " << i;
    }
}

namespace {

// The pulse (shape 0) or saw (shape 0) written out frame by frame from the oscillator's
// description, with the residual table read entry by entry: the band-limited wave mixed with
// `sineShare` of a sine of the same phase.
std::vector<float> ReferencePulseOrSaw(Wave wave, double frequency, double rate, int frames, double sineShare)
{
    const double d = frequency / rate;
    double phase = 0;
    float lastNaive = 0;
    float ring[32] = {};
    int ringIndex = 0;
    auto correct = [&](double fraction, float scale) {
        const int j = int(float(fraction) * 256.0f);
        for (int k = 0; k < 32 && j + 256 * k <= 8192; ++k)
            ring[(ringIndex + k) % 32] += scale * BandLimitedStepResidual[j + 256 * k];
    };
    std::vector<float> out;
    for (int n = 0; n < frames; ++n) {
        phase += d;
        float value = 0;
        if (wave == Pulse) {
            if (phase > 1)
                phase -= 1;
            const float v = phase < 0.5 ? 1.0f : -1.0f;
            if (v != lastNaive)
                phase < 0.5 ? correct(phase / d, -2) : correct((phase - 0.5) / d, 2);
            lastNaive = v;
            value = v;
        } else {
            if (phase >= 1)
                phase -= 1;
            const float v = float(2 * phase - 1); // the second ramp of shape 0 is the first
            if (lastNaive > v)
                correct(phase / d, float((lastNaive - v) + 2 * d));
            lastNaive = v;
            value = float(v - 5.473 * double(float(frequency / rate)));
        }
        value += ring[ringIndex];
        ring[ringIndex] = 0;
        ringIndex = (ringIndex + 1) % 32;
        out.push_back(float(sineShare * std::sin(TwoPi * phase) + (1 - sineShare) * value));
    }
    return out;
}

} // namespace

// From 8 kHz the pulse and saw fade into a sine of their phase: none at 8 kHz, an equal mix at
// 9 kHz, all sine at 10 kHz.
TEST(AnalogOsc, PulseAndSawFadeIntoASineBetween8And10kHz)
{
    for (Wave wave : {Pulse, Saw}) {
        for (auto [frequency, sineShare] : {std::pair{8000.0, 0.0}, {9000.0, 0.5}}) {
            const std::vector<float> out = RenderOsc(wave, {.pitch = float(frequency)}, 600, 48000);
            const std::vector<float> expected = ReferencePulseOrSaw(wave, frequency, 48000, 600, sineShare);
            for (int i = 0; i < 600; ++i)
                ASSERT_NEAR(out[i], expected[size_t(i)], 2e-5) << WaveNames[wave] << " at " << frequency << " Hz, frame " << i;
        }
    }
}

TEST(AnalogOsc, SyncRestartsTheCycle)
{
    // A rising "sync" edge at frame 100 restarts the sine: frame 100 still shows the old phase,
    // frame 101 the restarted one.
    auto edgeAt100 = [](uint64_t i) { return i >= 100 ? 1.0f : -1.0f; };
    const std::vector<float> sine = RenderOsc(Sine, {.pitch = 300, .sync = edgeAt100}, 200, 48000);
    EXPECT_NEAR(sine[100], std::sin(TwoPi * Fraction(100 * 300.0 / 48000)), 1e-6);
    for (int k = 0; k < 99; ++k)
        ASSERT_NEAR(sine[101 + k], std::sin(TwoPi * k * 300.0 / 48000), 1e-6) << "frame " << 101 + k;

    // A 200 Hz sync on a 130 Hz oscillator makes every wave repeat every 240 frames.
    auto sync200 = [](uint64_t i) { return i % 240 == 0 ? 1.0f : -1.0f; };
    for (Wave wave : {Sine, Pulse, Triangle, Saw}) {
        const std::vector<float> out = RenderOsc(wave, {.pitch = 130, .sync = sync200}, 4800, 48000);
        for (int i = 480; i < 4800 - 240; ++i)
            ASSERT_NEAR(out[i], out[i + 240], 1e-5) << WaveNames[wave] << " frame " << i;
    }
}

// Energy of a periodic signal's spectrum away from the harmonics of its fundamental, over a
// window holding a whole number of cycles (so each harmonic lands on one bin).
double EnergyOffHarmonics(const std::vector<float>& signal, int binsPerHarmonic)
{
    const int n = (int)signal.size();
    std::vector<std::complex<double>> twiddle(n);
    for (int k = 0; k < n; ++k)
        twiddle[k] = std::polar(1.0, -TwoPi * k / n);
    double energy = 0;
    for (int bin = 1; bin < n / 2; ++bin) {
        if (bin % binsPerHarmonic == 0)
            continue;
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (double)signal[i] * twiddle[(int64_t)bin * i % n];
        energy += std::norm(sum);
    }
    return energy;
}

TEST(AnalogOsc, BandLimitingKeepsAliasesAtLeast20dBDown)
{
    // 1760 Hz at 48 kHz: 4800 frames hold 176 cycles exactly.
    const int n = 4800, warmUp = 960, binsPerHarmonic = 176;
    const double d = 1760.0 / 48000;
    const struct {
        Wave wave;
        std::function<double(double)> naive;
    } cases[] = {
        {Saw, [](double p) { return 2 * p - 1; }},
        {Pulse, [](double p) { return p < 0.5 ? 1.0 : -1.0; }},
    };
    for (const auto& c : cases) {
        const std::vector<float> all = RenderOsc(c.wave, {.pitch = 1760}, warmUp + n, 48000);
        const std::vector<float> bandLimited(all.begin() + warmUp, all.end());
        std::vector<float> naive(n);
        for (int i = 0; i < n; ++i)
            naive[i] = (float)c.naive(Fraction((warmUp + i + 1) * d));
        const double ratio =
            EnergyOffHarmonics(bandLimited, binsPerHarmonic) / EnergyOffHarmonics(naive, binsPerHarmonic);
        EXPECT_LT(10 * std::log10(ratio), -20) << WaveNames[c.wave];
    }
}

TEST(Phasor, AdvancesInRadiansAtAFixed44100)
{
    const struct {
        float frequency;
        std::function<double(int)> expected; // after frame i
    } cases[] = {
        {441, [](int i) { return std::fmod((i + 1) * TwoPi * 441 / 44100, TwoPi); }},
        {-441, [](int i) { return TwoPi - std::fmod((i + 1) * TwoPi * 441 / 44100, TwoPi); }},
        // More than a cycle per frame: one subtraction each frame leaves the phase growing.
        {66150, [](int i) { return (i + 1) * std::numbers::pi; }},
    };
    for (const auto& c : cases) {
        Phasor phasor;
        std::vector<float> frequency(8, c.frequency), sync(8), out(8);
        RunPhasor(phasor, frequency.data(), sync.data(), out.data(), 0, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], c.expected(i), 1e-5) << c.frequency << " Hz, frame " << i;
    }

    // 44100 Hz turns a whole cycle per frame: the phase stands (at 0, or a rounding below 2 pi).
    Phasor still;
    std::vector<float> frequency(64, 44100), sync(64), out(64);
    RunPhasor(still, frequency.data(), sync.data(), out.data(), 0, 64);
    for (float x : out)
        EXPECT_LT(std::min<double>(x, TwoPi - x), 1e-6);
}

TEST(Phasor, SyncRestartsAtTheFractionAfterTheEdge)
{
    Phasor phasor;
    std::vector<float> frequency(4, 441), sync = {0, -1, 3, 3}, out(4);
    RunPhasor(phasor, frequency.data(), sync.data(), out.data(), 0, 4);
    const double step = TwoPi * 441 / 44100;
    EXPECT_NEAR(out[1], 2 * step, 1e-6);
    EXPECT_NEAR(out[2], 0.75 * step, 1e-6);
    EXPECT_NEAR(out[3], 1.75 * step, 1e-6);
}

TEST(Noise, IsTheClassicGeneratorThroughAOnePole)
{
    NoiseState noise;
    std::vector<float> alpha(2000), out(2000);
    std::fill(alpha.begin() + 1000, alpha.end(), 0.5f);
    for (int start = 0; start < 2000; start += 100)
        RunNoise(noise, alpha.data(), out.data(), start, 100);
    uint64_t state = 0;
    float last = 0;
    for (int i = 0; i < 2000; ++i) {
        state = (state * 1103515245 + 12345) % (1ull << 31);
        const double raw = state / 2147483648.0;
        const double expected = i < 1000 ? raw : 0.5 * raw + 0.5 * last;
        ASSERT_NEAR(out[i], expected, 1e-6) << "frame " << i;
        last = out[i];
    }
    EXPECT_EQ(out[0], 12345 * 0x1p-31f);
}

TEST(Seq16, StepsOnRisingClockEdgesAndHoldsStepOneOnReset)
{
    const int frames = 200;
    std::vector<float> clock(frames), reset(frames), out(frames), step(frames);
    std::vector<std::vector<float>> steps(16, std::vector<float>(frames));
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < frames; ++i)
            steps[k][i] = 10.0f * (k + 1) + 0.001f * i; // passed through frame by frame
    const float* stepData[16];
    for (int k = 0; k < 16; ++k)
        stepData[k] = steps[k].data();
    for (int i = 0; i < frames; ++i)
        clock[i] = i % 4 == 3 ? 1.0f : 0.0f; // rising edges at frames 3, 7, 11, ...
    for (int i = 120; i < 150; ++i)
        reset[i] = 1;
    Seq16 seq;
    RunSeq16(seq, clock.data(), reset.data(), stepData, out.data(), step.data(), 0, frames);
    int edges = 0;
    for (int i = 0; i < frames; ++i) {
        if (i >= 150 && i % 4 == 3)
            ++edges;
        else if (i < 120 && i % 4 == 3)
            ++edges;
        if (i == 120)
            edges = 0;
        const int expected = i >= 120 && i < 150 ? 0 : edges % 16;
        ASSERT_EQ(step[i], expected + 1.0f) << "frame " << i;
        ASSERT_EQ(out[i], steps[expected][i]) << "frame " << i;
    }
}

TEST(Timer, CountsSecondsFromTheLastRisingTrigger)
{
    TimerState timer;
    std::vector<float> trigger(300), out(300);
    for (int i = 100; i < 110; ++i)
        trigger[i] = 1;
    for (int i = 200; i < 300; ++i)
        trigger[i] = 0.5f; // a rise at 200, held: one restart only
    RunTimer(timer, trigger.data(), out.data(), 0, 150, 48000);
    RunTimer(timer, trigger.data(), out.data(), 150, 150, 48000);
    for (int i = 0; i < 300; ++i) {
        const int since = i < 100 ? i : i < 200 ? i - 100 : i - 200;
        ASSERT_EQ(out[i], (float)(since / 48000.0)) << "frame " << i;
    }
}

} // namespace
