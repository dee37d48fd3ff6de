#include "KindTestRig.h"

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The mapper's three points: values at inputs 0, 0.5 and 1.
void SetMapper(SgBezierNode& node, float c0, float c1, float c2)
{
    node._y1 = c2;
    node._control = 2 * c1 - (c0 + c2) * 0.5f;
    node._y0 = c0;
}

// The parabola through (0, c0), (0.5, c1), (1, c2), in Lagrange's form.
double Parabola(double c0, double c1, double c2, double t)
{
    return c0 * (2 * t - 1) * (t - 1) + c1 * 4 * t * (1 - t) + c2 * t * (2 * t - 1);
}

// The generator's sequence from `seed`, in 64-bit arithmetic modulo 2^31.
std::vector<uint32_t> Lcg(int32_t seed, int count)
{
    std::vector<uint32_t> states;
    uint64_t s = uint32_t(seed);
    for (int i = 0; i < count; ++i) {
        s = (s * 1103515245u + 12345u) % (uint64_t(1) << 31);
        states.push_back(uint32_t(s));
    }
    return states;
}

using Factory = std::function<std::shared_ptr<SgNode>(KindTestRig&)>;

template <typename Kind>
Factory Plain()
{
    return [](KindTestRig& rig) { return rig.Make<Kind>(); };
}

Factory Mapper(float c0, float c1, float c2)
{
    return [=](KindTestRig& rig) {
        auto node = rig.Make<SgBezierNode>();
        SetMapper(*node, c0, c1, c2);
        return node;
    };
}

struct FormulaCase {
    std::string name;
    Factory make;
    std::vector<float> inputs; // settled constants on the inputs, in list order
    double expected;           // NaN: the output is NaN
    double tolerance = 0;
};

} // namespace

TEST(ArithmeticKinds, FormulasOnSettledInputs)
{
    const double c = Parabola(0.2, 0.7, 0.4, 0.3);
    const std::vector<FormulaCase> cases{
        {"add", Plain<SgAddNode>(), {1, 1}, 2},
        {"add unconnected b", Plain<SgAddNode>(), {1.5f}, 1.5},
        {"sub", Plain<SgSubNode>(), {1, 3}, -2},
        {"mult", Plain<SgMultNode>(), {3, 0.5f}, 1.5},
        {"div", Plain<SgDivNode>(), {1, 4}, 0.25},
        {"div by zero", Plain<SgDivNode>(), {5, 0}, 0},
        {"div by minus zero", Plain<SgDivNode>(), {-5, -0.0f}, 0},
        {"div zero by zero", Plain<SgDivNode>(), {0, 0}, 0},
        {"div unconnected b", Plain<SgDivNode>(), {7}, 0},
        {"div by NaN", Plain<SgDivNode>(), {1, notANumber}, notANumber},
        {"div by infinity", Plain<SgDivNode>(), {1, infinity}, 0},
        {"sin 0.5", Plain<SgSinNode>(), {0.5f}, std::sin(0.5), 1e-7},
        {"sin -2", Plain<SgSinNode>(), {-2}, std::sin(-2.0), 1e-7},
        {"sin pi/2", Plain<SgSinNode>(), {float(M_PI / 2)}, 1, 1e-7},
        {"range inside", Plain<SgRangeNode>(), {0.5f, 0, 1}, 0.5},
        {"range below", Plain<SgRangeNode>(), {-3, 0, 1}, 0},
        {"range above", Plain<SgRangeNode>(), {3, 0, 1}, 1},
        {"range min over max, between", Plain<SgRangeNode>(), {4, 5, 3}, 5},
        {"range min over max, above", Plain<SgRangeNode>(), {6, 5, 3}, 3},
        {"range min over max, below", Plain<SgRangeNode>(), {2, 5, 3}, 5},
        {"range NaN input", Plain<SgRangeNode>(), {notANumber, 0, 1}, notANumber},
        {"distortion 0", Plain<SgDistortionNode>(), {0}, 0},
        {"distortion 0.01", Plain<SgDistortionNode>(), {0.01f}, std::tanh(128 * double(0.01f)), 1e-6},
        {"distortion -0.003", Plain<SgDistortionNode>(), {-0.003f}, std::tanh(128 * double(-0.003f)), 1e-6},
        {"distortion 1", Plain<SgDistortionNode>(), {1}, 1},
        {"distortion -1", Plain<SgDistortionNode>(), {-1}, -1},
        {"distortion huge", Plain<SgDistortionNode>(), {1e30f}, 1},
        {"distortion minus infinity", Plain<SgDistortionNode>(), {-infinity}, -1},
        {"mapper 0 1 0 at 0.5", Mapper(0, 1, 0), {0.5f}, 1},
        {"mapper 0 1 0 at 0", Mapper(0, 1, 0), {0}, 0},
        {"mapper 0 1 0 at 1", Mapper(0, 1, 0), {1}, 0},
        {"mapper 0 1 0 below 0", Mapper(0, 1, 0), {-2}, 0},
        {"mapper 0 1 0 above 1", Mapper(0, 1, 0), {3}, 0},
        {"mapper through three points", Mapper(0.2f, 0.7f, 0.4f), {0.3f}, c, 1e-6},
        {"mapper holds the end", Mapper(0.2f, 0.7f, 0.4f), {9}, 0.4, 1e-7},
        {"mapper NaN input", Mapper(0, 1, 0), {notANumber}, notANumber},
        {"new mapper is flat", Plain<SgBezierNode>(), {0.5f}, 0},
        {"sample rate", Plain<SgSampleRateNode>(), {}, 48000},
    };
    for (const FormulaCase& test : cases) {
        SCOPED_TRACE(test.name);
        KindTestRig rig;
        std::shared_ptr<SgNode> node = test.make(rig);
        for (size_t k = 0; k < test.inputs.size(); ++k)
            SgNode::Connect(&rig.Constant(test.inputs[k]), node->GetInputs()[k]);
        rig.Listen(*node->GetOutputs()[0]);
        rig.Render(300);
        const std::vector<float> out = rig.Voice();
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::isnan(test.expected)) {
                ASSERT_TRUE(std::isnan(out[i])) << "frame " << i;
            } else {
                ASSERT_NEAR(out[i], test.expected, test.tolerance) << "frame " << i;
            }
        }
    }
}

TEST(SgTimeNode, GivesSecondsSinceTheEngineStarted)
{
    KindTestRig rig;
    auto time = rig.Make<SgTimeNode>();
    rig.Listen(time->time);
    rig.Render(1000, 300, 44100);
    const std::vector<float> out = rig.Voice();
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], double(i) / 44100, 1e-7 * (double(i) / 44100)) << i;
    EXPECT_EQ(out[0], 0.0f);
}

TEST(SgRandomNode, FollowsTheGeneratorFromItsSeed)
{
    KindTestRig rig;
    auto random = rig.Make<SgRandomNode>();
    rig.Listen(random->out);
    rig.Render(3);
    EXPECT_EQ(rig.Voice(), (std::vector<float>{12345 * 0x1p-31f, 1406932606 * 0x1p-31f, 654583775 * 0x1p-31f}));
    EXPECT_EQ(random->GetSeed(), 654583775);

    // A recompile goes on with the sequence.
    rig.patch.Compile();
    rig.Render(997, 100);
    const std::vector<uint32_t> states = Lcg(0, 1000);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(rig.Voice()[i], float(states[i]) * 0x1p-31f) << i;

    // A seed written by the editor restarts it, negative ones too.
    for (int32_t seed : {7, -5, std::numeric_limits<int32_t>::min()}) {
        random->SetSeed(seed);
        rig.Render(10);
        const std::vector<uint32_t> restarted = Lcg(seed, 10);
        for (size_t i = 0; i < 10; ++i) {
            const float v = rig.Voice()[rig.Voice().size() - 10 + i];
            ASSERT_EQ(v, float(restarted[i]) * 0x1p-31f) << seed << " " << i;
            ASSERT_GE(v, 0.0f);
            ASSERT_LT(v, 1.0f);
        }
    }
}

namespace {

// A generator heard through the speaker, compiled, for an audio thread to run.
struct GeneratorPatch {
    SgPatch patch;
    std::shared_ptr<SgRandomNode> random = std::make_shared<SgRandomNode>();

    GeneratorPatch()
    {
        auto speaker = std::make_shared<SgSpeakerNode>();
        SgNode::Connect(&random->out, &speaker->left);
        patch.AddNode(speaker);
        patch.Compile();
    }
};

} // namespace

// The editor writes seeds while the audio thread runs the generator: each written seed must
// start the sequence of a block, however the threads interleave.
TEST(SgRandomNode, ASeedWrittenDuringARunIsNeverLost)
{
    GeneratorPatch generator;
    SgRandomNode* random = generator.random.get();

    constexpr int writes = 300;
    SteppedAudio audio(generator.patch, writes * 4);
    // Blocks [first, last] may have been running when seed k was written.
    std::vector<std::pair<long, long>> windows;
    for (int k = 0; k < writes; ++k)
        windows.push_back(audio.During([&] { random->SetSeed(1000 + k); }));

    // The seed starts the first block that loads it after the write: at the latest the one
    // after the block that was running.
    int lost = 0;
    for (int k = 0; k < writes; ++k) {
        const float start = float(Lcg(1000 + k, 1)[0]) * 0x1p-31f;
        bool found = false;
        for (long b = windows[size_t(k)].first; b <= windows[size_t(k)].second + 1; ++b)
            found = found || audio.First(b) == start;
        lost += !found;
    }
    EXPECT_EQ(lost, 0);
}

// The editor sets the very seed a run began from while that run goes on: the seeding must
// still restart the sequence at the next run. The editor waits until the run has written its
// first sample, the one sign that it has taken its seed; the audio thread writes that buffer
// plainly, and the test only reads it, through atomic loads.
TEST(SgRandomNode, ASeedingOfTheStateARunBeganFromIsNeverLost)
{
#if defined(__SANITIZE_THREAD__)
    // The wait on the plainly written sample is a race by design: only it lands a seeding
    // inside a run. The seeding itself is checked for races by the test above.
    GTEST_SKIP() << "watches a buffer the audio thread writes plainly";
#endif
    GeneratorPatch generator;
    SgRandomNode* random = generator.random.get();

    constexpr int seedings = 1000;
    SteppedAudio audio(generator.patch, seedings * 4);
    float& firstSample = random->out.GetData(0)[0];
    int lost = 0;
    for (int k = 0; k < seedings; ++k) {
        const int32_t seed = random->GetSeed(); // the state the next block begins from
        const float start = float(Lcg(seed, 1)[0]) * 0x1p-31f;
        const long began = audio.Blocks();
        auto seedOnceBegun = [&] {
            while (std::atomic_ref<float>(firstSample).load() != start && audio.Blocks() == began) {
            }
            random->SetSeed(seed);
        };
        const long last = audio.During(seedOnceBegun).second;
        bool restarted = false;
        for (long b = began + 1; b <= last + 1; ++b)
            restarted = restarted || audio.First(b) == start;
        lost += !restarted;
    }
    EXPECT_EQ(lost, 0);
}

TEST(SgAddNode, ControlRecordAddsTheFirstFourFramesAsOneLane)
{
    SgConstantNode a;
    SgConstantNode b;
    a.SetValue(1.5f);
    b.SetValue(2);
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&a.out, &add->a);
    SgNode::Connect(&b.out, &add->b);
    SgProgram program;
    // The constants' records make their jumps.
    a.CompileVoice(program, 0);
    b.CompileVoice(program, 0);
    add->CompileControl(program);
    program.AppendClose();
    EXPECT_EQ(program.GetRecordCount(), 4u);
    program.Run(SgProcessInfo{.frames = 1, .sampleRate = 48000, .start = 100});
    const float* sum = add->sum.GetData(0);
    EXPECT_EQ(std::vector<float>(sum, sum + 6), (std::vector<float>{3.5f, 3.5f, 3.5f, 3.5f, 0, 0}));
}

namespace {

struct KindCase {
    std::string name;
    Factory make;
};

// Every kind of this family (their ports are in the table of engine port orders).
std::vector<KindCase> Kinds()
{
    return {
        {"add", Plain<SgAddNode>()},
        {"sub", Plain<SgSubNode>()},
        {"mult", Plain<SgMultNode>()},
        {"div", Plain<SgDivNode>()},
        {"sin", Plain<SgSinNode>()},
        {"range", Plain<SgRangeNode>()},
        {"distortion", Plain<SgDistortionNode>()},
        {"mapper", Mapper(-0.3f, 0.9f, 0.2f)},
        {"time", Plain<SgTimeNode>()},
        {"sample rate", Plain<SgSampleRateNode>()},
        {"random", Plain<SgRandomNode>()},
        {"gliding constant",
         [](KindTestRig& rig) {
             auto constant = rig.Make<SgConstantNode>();
             constant->SetValue(-1);
             constant->SetTarget(2);
             return constant;
         }},
        {"crossfade", Plain<SgCrossfadeNode>()},
    };
}

// Noise in [-0.5, 1.5) from its own generator, so each input differs.
SgNode::Output& Noise(KindTestRig& rig, int32_t seed)
{
    auto random = rig.Make<SgRandomNode>();
    random->SetSeed(seed);
    auto scale = rig.Make<SgMultNode>();
    SgNode::Connect(&random->out, &scale->a);
    SgNode::Connect(&rig.Constant(2), &scale->b);
    auto shift = rig.Make<SgAddNode>();
    SgNode::Connect(&scale->product, &shift->a);
    SgNode::Connect(&rig.Constant(-0.5f), &shift->b);
    return shift->sum;
}

} // namespace

// Each kind takes the voice count of its sources (a source kind has one voice), and voice v
// computes from voice v of its inputs exactly what a one-voice patch computes from the
// same values; a one-voice source is read at voice 0 by every voice.
TEST(ArithmeticKinds, VoicesFollowTheirSourcesAndStayApart)
{
    const std::vector<float> perVoice{0.25f, -0.75f, 1.25f};
    for (const KindCase& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        KindTestRig poly;
        std::shared_ptr<SgNode> node = kind.make(poly);
        const std::vector<SgNode::Input*> inputs = node->GetInputs();
        for (size_t k = 0; k < inputs.size(); ++k) {
            if (k == 0) {
                SgNode::Connect(&poly.PolyConstant(perVoice), inputs[k]);
            } else {
                SgNode::Connect(&poly.Constant(0.5f + float(k)), inputs[k]);
            }
        }
        poly.Listen(*node->GetOutputs()[0]);
        const int voices = inputs.empty() ? 1 : 3;
        EXPECT_EQ(node->GetVoiceCount(), voices);
        poly.Render(300);

        for (int v = 0; v < voices; ++v) {
            KindTestRig mono;
            std::shared_ptr<SgNode> single = kind.make(mono);
            for (size_t k = 0; k < inputs.size(); ++k)
                SgNode::Connect(&mono.Constant(k == 0 ? perVoice[size_t(v)] : 0.5f + float(k)), single->GetInputs()[k]);
            mono.Listen(*single->GetOutputs()[0]);
            mono.Render(300);
            EXPECT_EQ(poly.Voice(v), mono.Voice()) << "voice " << v;
        }
    }
}

// A patch of the family's kinds on noise inputs renders the same samples whatever the
// host's block length.
TEST(ArithmeticKinds, BlockSizeInvariance)
{
    constexpr int frames = 1024;
    for (const KindCase& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto render = [&](int block) {
            KindTestRig rig;
            std::shared_ptr<SgNode> node = kind.make(rig);
            for (size_t k = 0; k < node->GetInputs().size(); ++k)
                SgNode::Connect(&Noise(rig, int32_t(k * 7919 + 1)), node->GetInputs()[k]);
            rig.Listen(*node->GetOutputs()[0]);
            rig.Render(frames, block, 44100);
            return rig.Voice();
        };
        const std::vector<float> whole = render(frames);
        ASSERT_EQ(whole.size(), size_t(frames));
        for (int block : {1, 88, 255, 256, 257, 600}) {
            const std::vector<float> split = render(block);
            ASSERT_EQ(split.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_TRUE(split[i] == whole[i] || (std::isnan(split[i]) && std::isnan(whole[i])))
                    << "blocks of " << block << ", frame " << i << ": " << split[i] << " vs " << whole[i];
        }
    }
}

// The vector kernels (where the processor has them) and the portable loops give the same
// samples to the last bit: noise, zeros for the divisor, and runs with odd tails.
TEST(ArithmeticKinds, VectorAndPortableKernelsGiveTheSameSamples)
{
    auto render = [](const KindCase& kind, bool portable, bool zeros) {
        const bool before = SgForcePortableKernels(portable);
        KindTestRig rig;
        std::shared_ptr<SgNode> node = kind.make(rig);
        for (size_t k = 0; k < node->GetInputs().size(); ++k)
            SgNode::Connect(zeros && k == 1 ? &rig.Constant(0) : &Noise(rig, int32_t(k * 7919 + 1)),
                            node->GetInputs()[k]);
        rig.Listen(*node->GetOutputs()[0]);
        rig.Render(1024, 255);
        SgForcePortableKernels(before);
        return rig.Voice();
    };
    for (const KindCase& kind : Kinds()) {
        for (bool zeros : {false, true}) {
            SCOPED_TRACE(kind.name + (zeros ? ", second input 0" : ""));
            const std::vector<float> vector = render(kind, false, zeros), portable = render(kind, true, zeros);
            ASSERT_EQ(vector.size(), 1024u);
            ASSERT_EQ(portable.size(), vector.size());
            for (size_t i = 0; i < vector.size(); ++i)
                ASSERT_TRUE(std::bit_cast<uint32_t>(vector[i]) == std::bit_cast<uint32_t>(portable[i]) ||
                            (std::isnan(vector[i]) && std::isnan(portable[i])))
                    << "frame " << i << ": " << vector[i] << " vs " << portable[i];
        }
    }
}
