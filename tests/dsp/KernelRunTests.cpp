// Properties every kernel shares: how a signal is cut into runs does not change it, and state
// poisoned by a NaN or an infinity recovers at the end of the run.

#include "dsp/Envelopes.h"
#include "dsp/Filters.h"
#include "dsp/Oscillators.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every buffer has this length, and every split list must add up to it.
constexpr uint64_t Frames = 1024;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// A test signal of its own per input: slow sweeps, noise-like wobble and sign changes.
std::vector<float> Signal(int seed, float offset, float scale)
{
    std::vector<float> x(Frames);
    for (uint64_t i = 0; i < Frames; ++i)
        x[i] = offset + scale * (float)(std::sin(0.013 * (double)i * (seed + 1) + seed) +
                                        0.3 * std::sin(0.71 * (double)i + 2.0 * seed));
    return x;
}

// Pulses of a few frames, for sync, gate, clock and trigger inputs.
std::vector<float> Pulses(uint64_t period, uint64_t width, float high = 1, float low = -0.5f)
{
    std::vector<float> x(Frames);
    for (uint64_t i = 0; i < Frames; ++i)
        x[i] = i % period < width ? high : low;
    return x;
}

// One kernel with fresh state and its own input buffers; run processes [start, start + frames).
// It writes to `written`, which point at `outputs` unless a test aims one at an input.
struct KernelUnderTest {
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    // This is kept apart from `outputs`, so a test can aim a kernel at an input while the output
    // buffers stay allocated.
    std::vector<float*> written;
    std::function<void(uint64_t start, uint64_t frames)> run;
};

using KernelMaker = std::function<std::unique_ptr<KernelUnderTest>()>;

struct KernelCase {
    const char* name;
    KernelMaker make;
    // Every poisoned frame is below 64, so the poison always falls inside the first 64-frame run
    // of the recovery test.
    int poisonedInput, poisonedFrame; // where a NaN or an infinity is fed in
    // The poison after which the state is no longer finite at the end of the run, so the whole
    // state rests and the voice plays on as a new one would; 0 where no poison does that.
    float restsAfter;
};

// Each call of the returned factory copies the inputs, allocates zero-filled outputs, and creates
// a new State. The state is held by shared_ptr so that the std::function stays copyable.
template <typename State, typename Body>
KernelMaker Maker(std::vector<std::vector<float>> inputs, int outputCount, Body body)
{
    return [inputs, outputCount, body] {
        auto k = std::make_unique<KernelUnderTest>();
        k->inputs = inputs;
        k->outputs.assign(outputCount, std::vector<float>(Frames));
        for (auto& output : k->outputs)
            k->written.push_back(output.data());
        auto state = std::make_shared<State>();
        // `self` points at the heap object that owns `run`, so the address stays valid when the
        // unique_ptr is moved. `run` must only be called while that object lives.
        KernelUnderTest* self = k.get();
        k->run = [self, state, body](uint64_t start, uint64_t frames) { body(*state, *self, start, frames); };
        return k;
    };
}

// Both macros read the parameter named `k` in each case body.
#define IN(n) k.inputs[n].data()
#define OUT(n) k.written[n]

std::vector<KernelCase> Cases()
{
    const auto pitch = Signal(1, 900, 600), sync = Pulses(300, 3), amplitude = Signal(2, 0.5f, 0.4f),
               shape = Signal(3, 0.4f, 0.5f);
    std::vector<KernelCase> cases;
    cases.push_back({"sine",
                     Maker<AnalogOsc>({pitch, sync, amplitude}, 1,
                                      [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunAnalogOscSine(s, IN(0), IN(1), IN(2), OUT(0), start, n, 48000);
                                      }),
                     0, 10, NaN});
    cases.push_back({"pulse",
                     Maker<AnalogOsc>({pitch, sync, amplitude, shape}, 1,
                                      [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunAnalogOscPulse(s, IN(0), IN(1), IN(2), IN(3), OUT(0), start, n, 48000);
                                      }),
                     0, 10, NaN});
    cases.push_back({"triangle",
                     Maker<AnalogOsc>({pitch, sync, amplitude}, 1,
                                      [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunAnalogOscTriangle(s, IN(0), IN(1), IN(2), OUT(0), start, n, 48000);
                                      }),
                     0, 10, NaN});
    cases.push_back({"saw",
                     Maker<AnalogOsc>({Signal(4, 5000, 4500), sync, amplitude, shape}, 1,
                                      [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunAnalogOscSaw(s, IN(0), IN(1), IN(2), IN(3), OUT(0), start, n, 48000);
                                      }),
                     0, 10, NaN});
    {
        // Held inputs, which the pulse and saw run with their per-frame terms taken once.
        const std::vector<float> held(Frames, 220), heldShape(Frames, 0.25f), heldAmplitude(Frames, 0.7f),
            noSync(Frames, 0.0f);
        cases.push_back({"pulse, held inputs",
                         Maker<AnalogOsc>({held, noSync, heldAmplitude, heldShape}, 1,
                                          [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                              RunAnalogOscPulse(s, IN(0), IN(1), IN(2), IN(3), OUT(0), start, n, 48000);
                                          }),
                         0, 10, NaN});
        cases.push_back({"saw, held inputs",
                         Maker<AnalogOsc>({held, noSync, heldAmplitude, heldShape}, 1,
                                          [](AnalogOsc& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                              RunAnalogOscSaw(s, IN(0), IN(1), IN(2), IN(3), OUT(0), start, n, 48000);
                                          }),
                         0, 10, NaN});
    }
    cases.push_back({"phasor",
                     Maker<Phasor>({Signal(5, 200, 3000), sync}, 1,
                                   [](Phasor& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                       RunPhasor(s, IN(0), IN(1), OUT(0), start, n);
                                   }),
                     0, 10, NaN});
    cases.push_back({"noise",
                     Maker<NoiseState>({Signal(6, 0.5f, 0.4f)}, 1,
                                       [](NoiseState& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                           RunNoise(s, IN(0), OUT(0), start, n);
                                       }),
                     0, 10, 0});
    {
        // Inputs 0 and 1 are pulse trains, followed by 16 step values. Step k sits around k ±
        // 0.13.
        std::vector<std::vector<float>> seqInputs = {Pulses(7, 2), Pulses(400, 20, 1, 0)};
        for (int step = 0; step < 16; ++step)
            seqInputs.push_back(Signal(10 + step, (float)step, 0.1f));
        cases.push_back({"sequencer",
                         Maker<Seq16>(seqInputs, 2,
                                      [](Seq16& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          // These point at inputs 2 to 17 in step order.
                                          const float* steps[16];
                                          for (int i = 0; i < 16; ++i)
                                              steps[i] = IN(2 + i);
                                          RunSeq16(s, IN(0), IN(1), steps, OUT(0), OUT(1), start, n);
                                      }),
                         0, 10, 0});
    }
    cases.push_back({"timer",
                     Maker<TimerState>({Pulses(333, 5)}, 1,
                                       [](TimerState& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                           RunTimer(s, IN(0), OUT(0), start, n, 48000);
                                       }),
                     0, 10, 0});
    {
        // Held stage inputs, with a 0.9 high pulse of 300 frames every 500 frames as input 4.
        // Poison hits input 0 at frame 0, the very first frame.
        const std::vector<float> a(Frames, 0.002f), d(Frames, 0.003f), s(Frames, 0.4f), r(Frames, 0.002f);
        cases.push_back({"envelope",
                         Maker<ADSR>({a, d, s, r, Pulses(500, 300, 0.9f, 0)}, 1,
                                     [](ADSR& st, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                         RunADSR(st, IN(0), IN(1), IN(2), IN(3), IN(4), OUT(0), start, n, 48000);
                                     }),
                         0, 0, NaN});
    }
    cases.push_back({"peak follower",
                     Maker<PeakLevel>({Signal(7, 0, 1)}, 1,
                                      [](PeakLevel& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunEnvFollow(s, IN(0), OUT(0), start, n);
                                      }),
                     0, 10, NaN});
    cases.push_back({"sample and hold",
                     Maker<SampleAndHold>({Signal(8, 0, 1), Pulses(37, 5)}, 1,
                                          [](SampleAndHold& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                              RunSampleAndHold(s, IN(0), IN(1), OUT(0), start, n);
                                          }),
                     0, 37, NaN});
    cases.push_back({"zero crossing",
                     Maker<ZeroCross>({Pulses(50, 25, 1, -1)}, 1,
                                      [](ZeroCross& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunZeroCross(s, IN(0), OUT(0), start, n);
                                      }),
                     0, 49, -Infinity});
    {
        // With the sign convention tested above, the poles are the roots of z^2 - 1.6z + 0.8,
        // which are 0.8 ± 0.4j. Their radius is about 0.894, so the filter is stable and rings.
        const std::vector<float> b1(Frames, -1.6f), b2(Frames, 0.8f), a(Frames, 0.05f);
        cases.push_back({"biquad",
                         Maker<BiQuad>({Signal(11, 0, 1), a, Signal(12, 0.1f, 0.05f), a, b1, b2}, 1,
                                       [](BiQuad& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                           RunBiQuad(s, IN(0), IN(1), IN(2), IN(3), IN(4), IN(5), OUT(0), start, n);
                                       }),
                         0, 10, NaN});
    }
    {
        const std::vector<float> cutoff(Frames, 2000), resonance(Frames, 0.75f);
        cases.push_back({"resonant low-pass",
                         Maker<BiQuad>({cutoff, resonance, Signal(13, 0, 1)}, 1,
                                       [](BiQuad& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                           RunResonantLowPass(s, IN(0), IN(1), IN(2), OUT(0), start, n, 48000);
                                       }),
                         2, 10, NaN});
    }
    cases.push_back({"low-pass",
                     Maker<LowPassState>({Signal(14, 0.5f, 0.6f), Signal(15, 0, 1)}, 1,
                                         [](LowPassState& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                             RunLowPass(s, IN(0), IN(1), OUT(0), start, n);
                                         }),
                     1, 10, NaN});
    cases.push_back({"high-pass",
                     Maker<HighPassState>({Signal(16, 0.5f, 0.6f), Signal(17, 0, 1)}, 1,
                                          [](HighPassState& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                              RunHighPass(s, IN(0), IN(1), OUT(0), start, n);
                                          }),
                     1, 10, NaN});
    cases.push_back({"DC blocker",
                     Maker<DCBlocker>({Signal(18, 0.3f, 1)}, 1,
                                      [](DCBlocker& s, KernelUnderTest& k, uint64_t start, uint64_t n) {
                                          RunDCBlocker(s, IN(0), OUT(0), start, n);
                                      }),
                     0, 10, NaN});
    return cases;
}

#undef IN
#undef OUT

// The runs are back to back. The final ASSERT catches a split list that does not cover all Frames.
void RunInSplits(KernelUnderTest& k, const std::vector<uint64_t>& splits)
{
    uint64_t start = 0;
    for (uint64_t frames : splits) {
        k.run(start, frames);
        start += frames;
    }
    ASSERT_EQ(start, Frames);
}

TEST(Kernels, GiveTheSameSamplesWhateverTheRunLengths)
{
    // The splits are even runs, odd lengths that straddle 256, one uneven pair, and 1024 single
    // frames.
    const std::vector<std::vector<uint64_t>> splits = {
        {256, 256, 256, 256},
        {1, 255, 257, 511},
        {600, 424},
        std::vector<uint64_t>(Frames, 1),
    };
    for (const KernelCase& c : Cases()) {
        auto whole = c.make();
        whole->run(0, Frames);
        for (const auto& split : splits) {
            auto pieces = c.make();
            RunInSplits(*pieces, split);
            for (size_t o = 0; o < whole->outputs.size(); ++o)
                for (uint64_t i = 0; i < Frames; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(pieces->outputs[o][i]),
                              std::bit_cast<uint32_t>(whole->outputs[o][i]))
                        << c.name << ", split into " << split.size() << " runs, output " << o << ", frame " << i;
        }
    }
}

// A node may read its own output: each frame reads its inputs before it writes, so writing
// over any one input gives the samples of a separate output.
TEST(Kernels, MayWriteOverAnInput)
{
    for (const KernelCase& c : Cases()) {
        auto separate = c.make();
        // The reference uses the same irregular splits as the aliased runs, so only the aliasing
        // differs between them.
        RunInSplits(*separate, {64, 1, 63, 256, 640});
        for (size_t input = 0; input < separate->inputs.size(); ++input) {
            auto aliased = c.make();
            // Only output 0 is redirected; any second output, such as the sequencer's, still goes
            // to its own buffer.
            aliased->written[0] = aliased->inputs[input].data();
            RunInSplits(*aliased, {64, 1, 63, 256, 640});
            // After the run, the overwritten input buffer holds what output 0 would have held.
            for (uint64_t i = 0; i < Frames; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(aliased->inputs[input][i]),
                          std::bit_cast<uint32_t>(separate->outputs[0][i]))
                    << c.name << ", writing over input " << input << ", frame " << i;
        }
    }
}

// A NaN or an infinity in one frame of the first run; from the next run on the voice plays
// finite samples again.
TEST(Kernels, RecoverFromStateThatIsNoLongerFinite)
{
    for (float poison : {NaN, Infinity, -Infinity})
        for (const KernelCase& c : Cases()) {
            auto poisoned = c.make();
            poisoned->inputs[c.poisonedInput][c.poisonedFrame] = poison;
            // The poison lands in this first run, and the check starts with the next one.
            poisoned->run(0, 64);
            poisoned->run(64, Frames - 64);
            auto fresh = c.make();
            // A fresh kernel started at frame 64 with no history. This is what a resting kernel
            // must match.
            fresh->run(64, Frames - 64);
            const bool rests = std::bit_cast<uint32_t>(poison) == std::bit_cast<uint32_t>(c.restsAfter);
            for (size_t o = 0; o < poisoned->outputs.size(); ++o)
                for (uint64_t i = 64; i < Frames; ++i) {
                    ASSERT_TRUE(std::isfinite(poisoned->outputs[o][i]))
                        << c.name << " fed " << poison << ", output " << o << ", frame " << i;
                    if (rests) {
                        // Both sides are finite here, so == differs from a bit comparison only for
                        // ±0.
                        ASSERT_EQ(poisoned->outputs[o][i], fresh->outputs[o][i])
                            << c.name << " fed " << poison << ", output " << o << ", frame " << i;
                    }
                }
        }
}

// Fractions far outside the band-limiting table (a shape change at a crawling pitch puts the
// step thousands of frames back; a NaN shape gives no fraction at all) must add nothing, and
// must not convert an out-of-range float to an integer.
TEST(Kernels, StepCorrectionIgnoresFractionsOutsideTheTable)
{
    for (float badShape : {0.9f, NaN}) {
        // A third of a cycle at 1 kHz, then the pitch crawls and the shape moves the edge.
        std::vector<float> pitch(64, 1e-3f), zero(64), one(64, 1), shape(64), out(64);
        std::fill(pitch.begin(), pitch.begin() + 16, 1000.0f);
        // At frame 20 the shape jumps from 0 to the bad value, moving the pulse edge at the
        // crawling pitch.
        std::fill(shape.begin() + 20, shape.end(), badShape);
        AnalogOsc pulse;
        RunAnalogOscPulse(pulse, pitch.data(), zero.data(), one.data(), shape.data(), out.data(), 0, 64, 48000);
        // The last frame must be a plain -1, with no correction added to it.
        EXPECT_EQ(out[63], -1.0f) << "shape " << badShape;

        std::vector<float> sawShape(64, badShape);
        // The saw gets the reverse: its shape starts at the bad value and drops to 0 at frame 20.
        std::fill(sawShape.begin() + 20, sawShape.end(), 0.0f);
        AnalogOsc saw;
        RunAnalogOscSaw(saw, pitch.data(), zero.data(), one.data(), sawShape.data(), out.data(), 0, 64, 48000);
        // Every slot of the saw's ring must still be zero.
        for (float slot : saw.ring)
            EXPECT_EQ(slot, 0.0f) << "shape " << badShape;
    }
}

} // namespace
