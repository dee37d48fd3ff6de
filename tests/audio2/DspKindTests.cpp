// The generator, envelope and filter kinds as the patch runs them: their ports, one record per
// voice, state that outlives a recompile.

#include "KindTestKit.h"

#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace {

// Processes one run of `frames` at 48000 Hz with no host output; taps collect what is produced.
void Render(SgPatch& patch, uint64_t frames)
{
    patch.Process(SgProcessInfo{.frames = frames, .sampleRate = 48000});
}

} // namespace

// A saw into the resonant low-pass times an envelope, through the patch in blocks of 300
// (chunks of 256 and 44), against the kernels run directly over one long run.
TEST(DspKinds, AVoiceThroughThePatchIsItsKernels)
{
    SgPatch patch;
    auto pitch = KindTest::Value(330.0f), one = KindTest::Value(1.0f);
    auto cutoff = KindTest::Value(2000.0f), resonance = KindTest::Value(0.75f);
    auto attack = KindTest::Value(0.005f), decay = KindTest::Value(0.25f);
    auto sustain = KindTest::Value(0.6f), release = KindTest::Value(0.0833f);
    auto osc = std::make_shared<SgAnalogOscNode>();
    auto filter = std::make_shared<SgFilterNode>();
    auto env = std::make_shared<SgADSRNode>();
    auto mult = std::make_shared<SgMultNode>();
    auto tap = std::make_shared<SgTapNode>();
    osc->_wave = SgAnalogOscNode::Saw;
    SgNode::Connect(&pitch->out, &osc->pitch);
    SgNode::Connect(&one->out, &osc->amplitude);
    SgNode::Connect(&osc->out, &filter->in);
    SgNode::Connect(&cutoff->out, &filter->frequency);
    SgNode::Connect(&resonance->out, &filter->resonance);
    SgNode::Connect(&attack->out, &env->a);
    SgNode::Connect(&decay->out, &env->d);
    SgNode::Connect(&sustain->out, &env->s);
    SgNode::Connect(&release->out, &env->r);
    SgNode::Connect(&one->out, &env->gate);
    SgNode::Connect(&filter->out, &mult->a);
    SgNode::Connect(&env->env, &mult->b);
    SgNode::Connect(&mult->product, &tap->in);
    patch.AddNode(tap);
    patch.Compile();
    std::vector<float> values;
    for (int block = 0; block < 10; ++block) { // emptying the tap's queue as a display would
        Render(patch, 300);
        tap->Read(0, values);
    }

    // 3000 frames is the ten blocks of 300 above, run here as one long run to show that splitting
    // into chunks changes nothing.
    const uint64_t n = 3000;
    std::vector<float> p(n, 330), zero(n), ones(n, 1), f(n, 2000), q(n, 0.75f), a(n, 0.005f), d(n, 0.25f),
        s(n, 0.6f), r(n, 0.0833f), sawOut(n), filtered(n), envOut(n);
    AnalogOsc sawState;
    BiQuad filterState;
    ADSR envState;
    // Pitch 330 and amplitude 1 as the patch feeds them; the zero arrays take the place of the
    // oscillator's unconnected ports.
    RunAnalogOscSaw(sawState, p.data(), zero.data(), ones.data(), zero.data(), sawOut.data(), 0, n, 48000);
    RunADSR(envState, a.data(), d.data(), s.data(), r.data(), ones.data(), envOut.data(), 0, n, 48000);
    // The filter takes its coefficients per run, and they are the same at every run.
    RunResonantLowPass(filterState, f.data(), q.data(), sawOut.data(), filtered.data(), 0, n, 48000);
    ASSERT_EQ(values.size(), n);
    for (uint64_t i = 0; i < n; ++i)
        ASSERT_EQ(values[i], filtered[i] * envOut[i]) << "frame " << i;
}

TEST(DspKinds, StateOutlivesARecompileAndVoicesKeepTheirOwn)
{
    // Builds the same two-voice pulse through a low-pass each time, so a run with a recompile
    // between its halves can be compared with one without.
    auto render = [](bool recompile) {
        SgPatch patch;
        auto pitches = KindTest::Constant(std::vector<float>{440, 660});
        auto one = KindTest::Value(1.0f);
        auto osc = std::make_shared<SgAnalogOscNode>();
        auto lowPass = std::make_shared<SgLowPassNode>();
        auto half = KindTest::Value(0.5f);
        auto tap = std::make_shared<SgTapNode>();
        osc->_wave = SgAnalogOscNode::Pulse;
        SgNode::Connect(&pitches->out, &osc->pitch);
        SgNode::Connect(&one->out, &osc->amplitude);
        SgNode::Connect(&osc->out, &lowPass->in);
        SgNode::Connect(&half->out, &lowPass->alpha);
        SgNode::Connect(&lowPass->out, &tap->in);
        patch.AddNode(tap);
        patch.Compile();
        Render(patch, 500);
        if (recompile)
            patch.Compile();
        Render(patch, 500);
        // Drains each voice's tap queue separately: the 440 Hz voice and the 660 Hz voice.
        return std::vector<std::vector<float>>{KindTest::Drain(*tap, 0), KindTest::Drain(*tap, 1)};
    };
    const auto once = render(false), twice = render(true);
    EXPECT_EQ(twice, once);
    ASSERT_EQ(once[0].size(), 1000u);
    // Different pitches must give different outputs, so the two voices cannot be sharing one
    // state.
    EXPECT_NE(once[0], once[1]);
}

TEST(DspKinds, AnUnknownWaveAppendsNothing)
{
    SgPatch patch;
    auto osc = std::make_shared<SgAnalogOscNode>();
    auto pitch = KindTest::Value(440.0f), one = KindTest::Value(1.0f);
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&pitch->out, &osc->pitch);
    SgNode::Connect(&one->out, &osc->amplitude);
    SgNode::Connect(&osc->out, &tap->in);
    patch.AddNode(tap);
    float* out = osc->out.GetData(0);
    // Prefilling with 0.25 shows whether any record ran: with wave 4, none writes the buffer, so
    // it keeps its contents.
    std::fill(out, out + SgBufferSize, 0.25f);
    osc->_wave = 4;
    patch.Compile();
    Render(patch, 100);
    EXPECT_EQ(KindTest::Drain(*tap), std::vector<float>(100, 0.25f));
}
