// Kinds that run several voices in the vector lanes of one record must give, voice by voice,
// the very bits of their one-voice records: the same patch is played twice, once as compiled
// and once with every such kind forced back to a record per voice, over odd block splits,
// every voice count from 1 to 16, beside and inside a loop that runs sample by sample (where
// the kinds keep one record per voice, so voices pass between both kinds of record) and
// across recompiles that regroup the voices mid-stream. Both lane widths run where the processor
// has eight (four-lane groups are then taken by capping the width).

#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgOscillatorNodes.h"
#include "dsp/VoiceLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace KindTest;

// A kind compiled the plain way, one record per voice.
template <typename Kind>
class OneVoice : public Kind {
public:
    void Compile(SgProgram& program) override { SgNode::Compile(program); }
};

template <typename Kind>
std::shared_ptr<Kind> Make(bool lanes)
{
    if (lanes)
        return std::make_shared<Kind>();
    return std::make_shared<OneVoice<Kind>>();
}

// Saw voices of different pitches, shapes and sync through the resonant low-pass with a cutoff
// and a resonance per voice, times an envelope with its own times per voice whose gate is the
// filter's input turned upside down (so it jumps up and falls every cycle, to a different peak
// each time); a unit
// delay can feed half of the enveloped sound back into the filter and the envelope's gate, which
// puts all three kinds in a loop that runs sample by sample.
struct VoicePatch {
    SgPatch patch;
    std::shared_ptr<SgPolyConstantNode> pitches = Constant({0});
    std::shared_ptr<SgPolyConstantNode> cutoffs = Constant({0});
    std::shared_ptr<SgPolyConstantNode> resonances = Constant({0});
    std::shared_ptr<SgPolyConstantNode> shapes = Constant({0});
    std::shared_ptr<SgPolyConstantNode> syncs = Constant({0});
    std::shared_ptr<SgPolyConstantNode> attacks = Constant({0});
    std::shared_ptr<SgPolyConstantNode> decays = Constant({0});
    std::shared_ptr<SgPolyConstantNode> sustains = Constant({0});
    std::shared_ptr<SgPolyConstantNode> releases = Constant({0});
    std::shared_ptr<SgConstantNode> half = Value(0.5f);
    std::shared_ptr<SgConstantNode> minusOne = Value(-1.0f);
    std::shared_ptr<SgAnalogOscNode> osc;
    std::shared_ptr<SgFilterNode> filter;
    std::shared_ptr<SgADSRNode> envelope;
    std::shared_ptr<SgMultNode> scale = std::make_shared<SgMultNode>();
    std::shared_ptr<SgAddNode> add = std::make_shared<SgAddNode>();
    std::shared_ptr<SgMultNode> upsideDown = std::make_shared<SgMultNode>();
    std::shared_ptr<SgMultNode> shaped = std::make_shared<SgMultNode>();
    Feedback::UnitDelay delay;
    std::vector<std::shared_ptr<SgTapNode>> taps;
    std::vector<std::vector<float>> heard; // per tap and voice, everything the tap saw

    explicit VoicePatch(bool lanes)
        : osc(Make<SgAnalogOscNode>(lanes))
        , filter(Make<SgFilterNode>(lanes))
        , envelope(Make<SgADSRNode>(lanes))
    {
        osc->_wave = SgAnalogOscNode::Saw;
        SgNode::Connect(&pitches->out, &osc->pitch);
        SgNode::Connect(&half->out, &osc->amplitude);
        SgNode::Connect(&shapes->out, &osc->shape);
        SgNode::Connect(&syncs->out, &osc->sync);
        SgNode::Connect(&osc->out, &add->a);
        SgNode::Connect(&delay.read->out, &scale->a);
        SgNode::Connect(&half->out, &scale->b);
        SgNode::Connect(&scale->product, &add->b);
        SgNode::Connect(&add->sum, &filter->in);
        SgNode::Connect(&cutoffs->out, &filter->frequency);
        SgNode::Connect(&resonances->out, &filter->resonance);
        SgNode::Connect(&add->sum, &upsideDown->a);
        SgNode::Connect(&minusOne->out, &upsideDown->b);
        SgNode::Connect(&upsideDown->product, &envelope->gate);
        SgNode::Connect(&attacks->out, &envelope->a);
        SgNode::Connect(&decays->out, &envelope->d);
        SgNode::Connect(&sustains->out, &envelope->s);
        SgNode::Connect(&releases->out, &envelope->r);
        SgNode::Connect(&filter->out, &shaped->a);
        SgNode::Connect(&envelope->env, &shaped->b);
        for (SgNode::Output* output : {&osc->out, &filter->out, &envelope->env, &shaped->product})
            taps.push_back(TapOn(patch, *output));
        patch.AddNode(delay.write);
    }

    // `round` moves the sync edges, shapes and times between voices from one compile to the next.
    void SetVoices(int voices, int round = 0)
    {
        for (auto* constant : {&pitches, &cutoffs, &resonances, &shapes, &syncs, &attacks, &decays, &sustains,
                               &releases})
            (*constant)->_values.clear();
        for (int v = 0; v < voices; ++v) {
            const int k = v + round;
            pitches->_values.push_back(90.0f + 61.0f * float(v));
            cutoffs->_values.push_back(300.0f + 450.0f * float(v));
            resonances->_values.push_back(0.2f + 0.05f * float(v));
            shapes->_values.push_back(float(k % 3) * 0.3f);
            syncs->_values.push_back(round % 2 == 1 && v % 3 != 2 ? 0.25f : 0.0f);
            // A zero attack completes at once; a sustain above 1 ends the decay above the peak.
            attacks->_values.push_back(k % 5 == 4 ? 0.0f : 0.0005f + 0.0003f * float(k % 7));
            decays->_values.push_back(0.002f + 0.001f * float(k % 3));
            sustains->_values.push_back(k % 6 == 5 ? 1.25f : 0.3f + 0.04f * float(k % 8));
            releases->_values.push_back(0.001f + 0.0005f * float(k % 4));
        }
        patch.Compile();
    }

    void SetFeedback(bool on)
    {
        SgNode::Connect(on ? &shaped->product : nullptr, &delay.write->in);
        patch.Compile();
    }

    void PlaySplits(std::initializer_list<uint64_t> blocks = {1, 255, 256, 257, 600, 1024})
    {
        const size_t voices = size_t(filter->GetVoiceCount());
        for (uint64_t frames : blocks) {
            Play(patch, frames);
            for (size_t t = 0; t < taps.size(); ++t)
                for (size_t v = 0; v < voices; ++v) {
                    const size_t at = t * 16 + v;
                    if (heard.size() <= at)
                        heard.resize(at + 1);
                    taps[t]->Read(int(v), heard[at]);
                }
        }
    }
};

void ExpectSameBits(const VoicePatch& lanes, const VoicePatch& plain)
{
    ASSERT_EQ(lanes.heard.size(), plain.heard.size());
    for (size_t at = 0; at < plain.heard.size(); ++at) {
        ASSERT_EQ(lanes.heard[at].size(), plain.heard[at].size()) << "tap " << at / 16 << ", voice " << at % 16;
        if (plain.heard[at].empty())
            continue;
        EXPECT_EQ(std::memcmp(lanes.heard[at].data(), plain.heard[at].data(), plain.heard[at].size() * sizeof(float)),
                  0)
            << "tap " << at / 16 << ", voice " << at % 16;
    }
}

// The lane widths this processor can run: eight and four where it has AVX2, else four.
std::vector<int> LaneWidths()
{
    const int previous = SgCapVoiceLanes(8);
    const int widest = SgVoiceLaneWidth();
    SgCapVoiceLanes(previous);
    if (widest >= 8)
        return {8, 4};
    return {widest};
}

// Caps the lane width for the life of a test step.
struct LaneCap {
    int previous;
    explicit LaneCap(int widest) : previous(SgCapVoiceLanes(widest)) {}
    ~LaneCap() { SgCapVoiceLanes(previous); }
};

TEST(VoiceLanes, EveryVoiceCountAndSplitMatchesOneVoiceRecords)
{
    const std::vector<int> widths = LaneWidths();
    for (int width : widths) {
        LaneCap cap(width);
        for (bool feedback : {false, true}) {
            // Below eight voices a capped width groups them as the full one does.
            for (int voices = width < widths.front() ? 8 : 1; voices <= 16; ++voices) {
                SCOPED_TRACE(testing::Message() << voices << " voices, " << width << " lanes, feedback " << feedback);
                VoicePatch lanes(true), plain(false);
                for (VoicePatch* patch : {&lanes, &plain}) {
                    patch->SetFeedback(feedback);
                    patch->SetVoices(voices);
                    patch->PlaySplits();
                }
                ExpectSameBits(lanes, plain);
                // The voices really are played: the first one is not silent, and its envelope moves.
                float loudest = 0, highest = 0;
                for (float x : plain.heard[3 * 16])
                    loudest = std::max(loudest, std::abs(x));
                for (float x : plain.heard[2 * 16])
                    highest = std::max(highest, x);
                EXPECT_GT(loudest, 0.01f);
                EXPECT_GT(highest, 0.05f);
            }
        }
    }
}

// Regrouping mid-stream: each voice goes on from the phases and histories it had, whichever
// record ran it, including a change of lane width between compiles.
TEST(VoiceLanes, RecompilesThatRegroupVoicesKeepEveryVoiceExact)
{
    const std::vector<int> widths = LaneWidths();
    VoicePatch lanes(true), plain(false);
    for (VoicePatch* patch : {&lanes, &plain}) {
        LaneCap cap(widths.front());
        patch->SetVoices(6);
        patch->PlaySplits();
        patch->SetVoices(13, 1);
        patch->PlaySplits();
        SgCapVoiceLanes(widths.back());
        patch->SetVoices(9, 2);
        patch->PlaySplits({256}); // whole runs only: the sync falls with no one-voice run in between
        SgCapVoiceLanes(widths.front());
        patch->SetVoices(16, 3);
        patch->PlaySplits();
        patch->SetFeedback(true);
        patch->PlaySplits();
        patch->SetVoices(11, 4);
        patch->PlaySplits();
        patch->SetFeedback(false);
        patch->PlaySplits();
    }
    ExpectSameBits(lanes, plain);
}

// The saw's lane kernels called directly, from states and inputs the patches above seldom
// reach: rings at different slots, a state gone NaN or infinite, one voice's input moving
// inside a run while the others hold, inputs shared by several voices, sync edges at a run's
// first frame. Every voice's output and state must be the one-voice kernel's to the bit.
struct SawScene {
    static constexpr uint64_t Frames = 256;
    static constexpr uint64_t Rate = 48000;
    std::vector<AnalogOsc> states;
    std::vector<std::vector<float>> buffers; // the inputs; voices may share one
    std::vector<size_t> pitch, sync, amplitude, shape; // the buffer each voice reads
    std::vector<std::vector<float>> out;

    explicit SawScene(int voices) : states(size_t(voices)), out(size_t(voices), std::vector<float>(Frames))
    {
        const size_t silent = Buffer(0), half = Buffer(0.5f), quarter = Buffer(0.25f);
        for (int v = 0; v < voices; ++v) {
            pitch.push_back(Buffer(110.0f + 97.0f * float(v)));
            sync.push_back(silent);
            amplitude.push_back(half);
            shape.push_back(v % 3 == 1 ? Buffer(0.1f * float(v)) : quarter);
        }
    }
    size_t Buffer(float value)
    {
        buffers.emplace_back(Frames, value);
        return buffers.size() - 1;
    }
    // Plays voice v alone for `frames` frames, so its ring holds corrections.
    void Warm(size_t v, uint64_t frames)
    {
        std::vector<float> scratch(frames);
        const std::vector<float> p(frames, buffers[pitch[v]][0]), zero(frames), one(frames, 1.0f);
        RunAnalogOscSaw(states[v], p.data(), zero.data(), one.data(), zero.data(), scratch.data(), 0, frames, Rate);
    }
    void RunOneVoice(uint64_t start, uint64_t frames)
    {
        for (size_t v = 0; v < states.size(); ++v)
            RunAnalogOscSaw(states[v], buffers[pitch[v]].data(), buffers[sync[v]].data(),
                            buffers[amplitude[v]].data(), buffers[shape[v]].data(), out[v].data(), start, frames,
                            Rate);
    }
    void RunLanes(uint64_t start, uint64_t frames)
    {
        std::vector<AnalogOsc*> osc;
        std::vector<const float*> p, sy, a, sh;
        std::vector<float*> o;
        for (size_t v = 0; v < states.size(); ++v) {
            osc.push_back(&states[v]);
            p.push_back(buffers[pitch[v]].data());
            sy.push_back(buffers[sync[v]].data());
            a.push_back(buffers[amplitude[v]].data());
            sh.push_back(buffers[shape[v]].data());
            o.push_back(out[v].data());
        }
        auto* kernel = states.size() == 8 ? &RunAnalogOscSaw8 : &RunAnalogOscSaw4;
        kernel(osc.data(), p.data(), sy.data(), a.data(), sh.data(), o.data(), start, frames, Rate);
    }
};

template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameState(const AnalogOsc& lanes, const AnalogOsc& plain)
{
    EXPECT_TRUE(SameBits(lanes.phase, plain.phase)) << lanes.phase << " against " << plain.phase;
    EXPECT_TRUE(SameBits(lanes.lastNaive, plain.lastNaive)) << lanes.lastNaive << " against " << plain.lastNaive;
    EXPECT_TRUE(SameBits(lanes.ring, plain.ring)) << "ring";
    EXPECT_EQ(lanes.ringIndex, plain.ringIndex);
    EXPECT_TRUE(SameBits(lanes.lastSync, plain.lastSync));
    EXPECT_EQ(lanes.sampleRate, plain.sampleRate);
    EXPECT_TRUE(SameBits(lanes.highestFrequency, plain.highestFrequency));
    EXPECT_TRUE(SameBits(lanes.secondsPerSample, plain.secondsPerSample));
}

TEST(VoiceLanes, SawLanesMatchTheOneVoiceKernelFromAnyState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(SawScene&, size_t voices)> prepare;
    };
    const Case cases[] = {
        {"voices at one slot",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 45);
         }},
        {"voices at different slots",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 40 + 3 * v);
         }},
        {"the last voice's pitch moves inside runs",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 45);
             s.buffers[s.pitch[n - 1]][100] = 3000;
             s.buffers[s.pitch[n - 1]][200] = 1500;
         }},
        {"an amplitude shared by half the voices moves inside runs",
         [](SawScene& s, size_t n) {
             const size_t moving = s.Buffer(0.5f);
             s.buffers[moving][30] = 0.75f;
             s.buffers[moving][150] = 0.8f;
             for (size_t v = n / 2; v < n; ++v)
                 s.amplitude[v] = moving;
         }},
        {"a shape shared by every voice moves inside a run",
         [](SawScene& s, size_t n) {
             const size_t moving = s.Buffer(0.5f);
             s.buffers[moving][170] = 0.6f;
             for (size_t v = 0; v < n; ++v)
                 s.shape[v] = moving;
         }},
        {"states gone NaN and infinite",
         [=](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 45);
             s.states[1].phase = nan;
             s.states[n - 2].ring[7] = inf;
             s.states[2].lastNaive = inf; // its first frame falls by an infinite step
         }},
        {"a ring gone infinite while the voices are at different slots",
         [=](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 40 + v);
             s.states[n - 1].ring[3] = -inf;
         }},
        {"a ring of finite slots whose sum overflows",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 45);
             s.states[n / 2].ring[(s.states[n / 2].ringIndex + 20) % 32] = 3e38f;
             s.states[n / 2].ring[(s.states[n / 2].ringIndex + 25) % 32] = 3e38f;
         }},
        {"sync edges at the first frames of runs",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; v += 2) {
                 s.sync[v] = s.Buffer(-1);
                 std::fill(s.buffers[s.sync[v]].begin() + (v % 4 == 0 ? 64 : 128), s.buffers[s.sync[v]].end(),
                           0.5f);
             }
         }},
        {"a voice at zero pitch",
         [](SawScene& s, size_t n) {
             for (size_t v = 0; v < n; ++v)
                 s.Warm(v, 45);
             s.buffers[s.pitch[2]].assign(SawScene::Frames, 0.0f);
         }},
        {"a voice above the sine fade",
         [](SawScene& s, size_t) { s.buffers[s.pitch[3]].assign(SawScene::Frames, 9000.0f); }},
    };
    // The kernels themselves, whatever the compiles choose (the portable switch included).
    const std::vector<int> widths = SgProcessorHasAvx2() ? std::vector<int>{8, 4} : std::vector<int>{4};
    for (int width : widths)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << width << " lanes");
            SawScene lanes(width);
            c.prepare(lanes, size_t(width));
            SawScene plain = lanes;
            for (auto [start, frames] : {std::pair<uint64_t, uint64_t>{0, 2}, {2, 62}, {64, 1}, {65, 63}, {128, 128}}) {
                lanes.RunLanes(start, frames);
                plain.RunOneVoice(start, frames);
                for (int v = 0; v < width; ++v) {
                    SCOPED_TRACE(testing::Message() << "voice " << v << " after the run at " << start);
                    ExpectSameState(lanes.states[size_t(v)], plain.states[size_t(v)]);
                }
            }
            for (int v = 0; v < width; ++v)
                EXPECT_EQ(std::memcmp(lanes.out[size_t(v)].data(), plain.out[size_t(v)].data(),
                                      SawScene::Frames * sizeof(float)),
                          0)
                    << "output of voice " << v;
        }
}

// Same bits, except that every NaN counts as equal: lanes and the one-voice kernel may give
// NaNs of opposite sign, as the operand order of + and * decides.
bool SameOrBothNaN(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

template <typename State>
void ExpectSameMembers(const State& lanes, const State& plain,
                       std::initializer_list<std::pair<const char*, const float State::*>> members)
{
    for (const auto& [name, member] : members)
        EXPECT_TRUE(SameOrBothNaN(lanes.*member, plain.*member))
            << name << ": " << lanes.*member << " against " << plain.*member;
}

// Voices of the filter or the envelope run directly by their lane kernels or by their one-voice
// kernel, from states and inputs the patches above never reach. Each voice keeps a state and
// reads each input from a buffer, which voices may share; it writes a buffer of its own, or over
// its own voice's last input.
template <typename State, size_t Inputs>
struct LaneScene {
    static constexpr uint64_t Frames = 256;
    static constexpr uint64_t Rate = 48000;
    std::vector<State> states;
    std::vector<std::vector<float>> buffers;
    std::vector<std::array<size_t, Inputs>> inputs; // per voice, the buffer of each input
    std::vector<size_t> outputs;                    // per voice, the buffer it writes

    size_t Buffer(float value)
    {
        buffers.emplace_back(Frames, value);
        return buffers.size() - 1;
    }
    void AddVoice(std::array<size_t, Inputs> from)
    {
        states.emplace_back();
        inputs.push_back(from);
        outputs.push_back(Buffer(0));
    }
    size_t Voices() const { return states.size(); }
    // Voice v's input, in a buffer the voice no longer shares.
    std::vector<float>& Own(size_t v, size_t input)
    {
        const size_t copy = Buffer(0);
        buffers[copy] = buffers[inputs[v][input]];
        inputs[v][input] = copy;
        return buffers[copy];
    }
    const float* Input(size_t v, size_t input) const { return buffers[inputs[v][input]].data(); }
    float* Out(size_t v) { return buffers[outputs[v]].data(); }
    // Every voice writes over its own last input.
    void WriteOverInputs()
    {
        for (size_t v = 0; v < Voices(); ++v) {
            Own(v, Inputs - 1);
            outputs[v] = inputs[v][Inputs - 1];
        }
    }
    // Pointers for the `width` voices from `first`: their states, each input, the outputs.
    struct Group {
        State* state[8];
        const float* in[Inputs][8];
        float* out[8];
    };
    Group Lanes(size_t first, int width)
    {
        Group group{};
        for (int lane = 0; lane < width; ++lane) {
            const size_t v = first + size_t(lane);
            group.state[lane] = &states[v];
            for (size_t k = 0; k < Inputs; ++k)
                group.in[k][lane] = Input(v, k);
            group.out[lane] = Out(v);
        }
        return group;
    }
};

struct FilterScene : LaneScene<BiQuad, 3> {
    enum { Frequency, Resonance, In };

    // Each voice its own cutoff and signal; the even voices share one resonance.
    explicit FilterScene(int voices)
    {
        const size_t shared = Buffer(0.6f);
        for (int v = 0; v < voices; ++v) {
            const size_t in = Buffer(0);
            for (uint64_t i = 0; i < Frames; ++i)
                buffers[in][i] = 0.5f * std::sin(float(i) * (0.05f + 0.013f * float(v)));
            AddVoice({Buffer(300.0f + 350.0f * float(v)), v % 2 == 0 ? shared : Buffer(0.1f + 0.012f * float(v)), in});
        }
    }
    void RunOneVoice(uint64_t start, uint64_t frames)
    {
        for (size_t v = 0; v < Voices(); ++v)
            RunResonantLowPass(states[v], Input(v, Frequency), Input(v, Resonance), Input(v, In), Out(v), start, frames,
                               Rate);
    }
    void RunLanes(int width, uint64_t start, uint64_t frames)
    {
        auto* kernel = width == 8 ? &RunResonantLowPass8 : &RunResonantLowPass4;
        for (size_t first = 0; first < Voices(); first += size_t(width)) {
            Group g = Lanes(first, width);
            kernel(g.state, g.in[Frequency], g.in[Resonance], g.in[In], g.out, start, frames, Rate);
        }
    }
    static void ExpectSameState(const BiQuad& lanes, const BiQuad& plain)
    {
        ExpectSameMembers(lanes, plain,
                          {{"a1", &BiQuad::a1}, {"a2", &BiQuad::a2}, {"a3", &BiQuad::a3}, {"b1", &BiQuad::b1},
                           {"b2", &BiQuad::b2}, {"x0", &BiQuad::x0}, {"x1", &BiQuad::x1}, {"x2", &BiQuad::x2},
                           {"y1", &BiQuad::y1}, {"y2", &BiQuad::y2}, {"cutoff", &BiQuad::cutoff},
                           {"resonance", &BiQuad::resonance}, {"sampleRate", &BiQuad::sampleRate}});
        EXPECT_EQ(lanes.resonantLowPass, plain.resonantLowPass);
    }
};

struct EnvelopeScene : LaneScene<ADSR, 5> {
    enum { A, D, S, R, Gate };

    // Every voice its own times; the gates rise to a different height per voice, fall, rise again.
    explicit EnvelopeScene(int voices)
    {
        const size_t sustain = Buffer(0.5f);
        for (int v = 0; v < voices; ++v) {
            const size_t gate = Buffer(0);
            const uint64_t rise = 4 + uint64_t(v % 16);
            for (uint64_t i = 0; i < Frames; ++i)
                buffers[gate][i] = (i >= rise && i < 100) || (i >= 150 && i < 220) ? 0.4f + 0.01f * float(v) : 0.0f;
            AddVoice({Buffer(0.0003f + 0.00002f * float(v)), Buffer(0.0006f + 0.00001f * float(v)), sustain,
                      Buffer(0.0005f + 0.00003f * float(v)), gate});
        }
    }
    void RunOneVoice(uint64_t start, uint64_t frames)
    {
        for (size_t v = 0; v < Voices(); ++v)
            RunADSR(states[v], Input(v, A), Input(v, D), Input(v, S), Input(v, R), Input(v, Gate), Out(v), start, frames,
                    Rate);
    }
    void RunLanes(int width, uint64_t start, uint64_t frames)
    {
        for (size_t first = 0; first < Voices(); first += size_t(width)) {
            Group g = Lanes(first, width);
            RunADSR8(g.state, g.in[A], g.in[D], g.in[S], g.in[R], g.in[Gate], g.out, start, frames, Rate);
        }
    }
    static void ExpectSameState(const ADSR& lanes, const ADSR& plain)
    {
        EXPECT_EQ(lanes.stage, plain.stage);
        EXPECT_EQ(lanes.sampleRate, plain.sampleRate);
        ExpectSameMembers(lanes, plain,
                          {{"attackRate", &ADSR::attackRate}, {"decayRate", &ADSR::decayRate},
                           {"sustain", &ADSR::sustain}, {"releaseRate", &ADSR::releaseRate}, {"peak", &ADSR::peak},
                           {"value", &ADSR::value}, {"lastGate", &ADSR::lastGate}});
    }
};

// Each case prepared on scenes of one lane group and of 64 voices, run in pieces (a tail shorter
// than a group of frames, single frames, a whole half buffer), with flush-to-zero off and on:
// every voice's state after each piece and every sample written must be the one-voice kernel's.
template <typename Scene>
void ExpectLanesMatchOneVoice(const std::vector<int>& widths,
                              const std::vector<std::pair<const char*, std::function<void(Scene&)>>>& cases)
{
    for (int width : widths)
        for (int voices : {width, 64})
            for (bool flush : {false, true})
                for (const auto& [name, prepare] : cases) {
                    SCOPED_TRACE(testing::Message() << name << ", " << voices << " voices in groups of " << width
                                                    << (flush ? ", flushing subnormals" : ""));
                    std::optional<SgDenormalGuard> guard;
                    if (flush)
                        guard.emplace();
                    Scene lanes(voices);
                    prepare(lanes);
                    Scene plain = lanes;
                    for (auto [start, frames] : {std::pair<uint64_t, uint64_t>{0, 2}, {2, 62}, {64, 1}, {65, 63}, {128, 128}}) {
                        lanes.RunLanes(width, start, frames);
                        plain.RunOneVoice(start, frames);
                        for (size_t v = 0; v < plain.Voices(); ++v) {
                            SCOPED_TRACE(testing::Message() << "voice " << v << " after the run at " << start);
                            Scene::ExpectSameState(lanes.states[v], plain.states[v]);
                        }
                    }
                    // Outputs, and inputs an output was written over.
                    for (size_t b = 0; b < plain.buffers.size(); ++b) {
                        const std::vector<float>& x = lanes.buffers[b];
                        const std::vector<float>& y = plain.buffers[b];
                        const auto differs = std::mismatch(x.begin(), x.end(), y.begin(), SameOrBothNaN);
                        EXPECT_TRUE(differs.first == x.end())
                            << "buffer " << b << ", frame " << differs.first - x.begin() << ": "
                            << (differs.first == x.end() ? 0 : *differs.first) << " against "
                            << (differs.first == x.end() ? 0 : *differs.second);
                    }
                }
}

TEST(VoiceLanes, FilterLanesMatchTheOneVoiceKernelFromAnyState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float subnormal = std::numeric_limits<float>::denorm_min();
    using F = FilterScene;
    const std::vector<std::pair<const char*, std::function<void(F&)>>> cases = {
        {"steady signals", [](F&) {}},
        {"NaN inputs inside runs",
         [=](F& s) {
             for (size_t v = 0; v < s.Voices(); v += 3)
                 s.Own(v, F::In)[v % 2 == 0 ? 1 : 100] = nan;
         }},
        {"infinite inputs",
         [=](F& s) {
             for (size_t v = 1; v < s.Voices(); v += 4)
                 s.Own(v, F::In)[30] = inf;
             for (size_t v = 2; v < s.Voices(); v += 4)
                 s.Own(v, F::In)[64] = -inf;
         }},
        {"subnormal inputs and histories",
         [=](F& s) {
             for (size_t v = 0; v < s.Voices(); ++v) {
                 for (float& x : s.Own(v, F::In))
                     x *= 1e-38f;
                 s.states[v].x1 = 7 * subnormal;
                 s.states[v].y1 = -1e-39f;
                 s.states[v].y2 = 3e-40f;
             }
         }},
        {"histories gone NaN and infinite",
         [=](F& s) {
             for (size_t v = 0; v < s.Voices(); v += 2)
                 (v % 3 == 0 ? s.states[v].y1 : v % 3 == 1 ? s.states[v].x2 : s.states[v].y2) = v % 4 == 0 ? nan : -inf;
         }},
        {"cutoffs NaN, 0, negative, infinite, at and above the Nyquist frequency",
         [=](F& s) {
             const float cutoffs[] = {nan, 0, -100, inf, 24000, 30000, 0.49f * 48000, 19.99f};
             for (size_t v = 0; v < s.Voices(); ++v)
                 s.Own(v, F::Frequency).assign(F::Frames, cutoffs[(v + v / 8) % std::size(cutoffs)]);
         }},
        {"resonances NaN, negative, 1 and above",
         [=](F& s) {
             const float resonances[] = {nan, -0.5f, 1, 1.5f, -inf};
             for (size_t v = 1; v < s.Voices(); v += 2)
                 s.Own(v, F::Resonance).assign(F::Frames, resonances[v / 2 % std::size(resonances)]);
         }},
        {"a cutoff shared by every voice that moves between runs",
         [](F& s) {
             const size_t moving = s.Buffer(800);
             std::fill(s.buffers[moving].begin() + 64, s.buffers[moving].end(), 5000.0f);
             s.buffers[moving][65] = 1200;
             for (size_t v = 0; v < s.Voices(); ++v)
                 s.inputs[v][F::Frequency] = moving;
         }},
        {"outputs written over their inputs", [](F& s) { s.WriteOverInputs(); }},
    };
    ExpectLanesMatchOneVoice<F>(SgProcessorHasAvx2() ? std::vector<int>{8, 4} : std::vector<int>{4}, cases);
}

TEST(VoiceLanes, EnvelopeLanesMatchTheOneVoiceKernelFromAnyState)
{
    if (!SgProcessorHasAvx2())
        GTEST_SKIP() << "the envelope has eight-lane kernels only";
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float threshold = 0.001f, below = std::nextafter(threshold, 0.0f);
    using E = EnvelopeScene;
    // Puts voice v in `stage` at `value` under a gate last seen at `lastGate`.
    auto place = [](E& s, size_t v, int32_t stage, float value, float lastGate) {
        s.states[v].stage = stage;
        s.states[v].peak = lastGate >= 0.001f ? lastGate : 0.7f;
        s.states[v].value = value;
        s.states[v].lastGate = lastGate;
    };
    const std::vector<std::pair<const char*, std::function<void(E&)>>> cases = {
        {"gates rising and falling", [](E&) {}},
        {"gates exactly at the threshold and just below it",
         [=](E& s) {
             for (size_t v = 0; v < s.Voices(); ++v) {
                 std::vector<float>& gate = s.Own(v, E::Gate);
                 for (uint64_t i = 0; i < E::Frames; ++i)
                     if (v % 3 != 0 || gate[i] > 0)
                         gate[i] = (i / (3 + v % 5)) % 2 == 0 ? threshold : below;
             }
         }},
        {"NaN, infinite and subnormal gates while the voices move",
         [=](E& s) {
             const float odd[] = {nan, inf, -inf, std::numeric_limits<float>::denorm_min(), -nan};
             for (size_t v = 0; v < s.Voices(); ++v) {
                 std::vector<float>& gate = s.Own(v, E::Gate);
                 gate[40 + v % 7] = odd[v % std::size(odd)]; // high, in attack or decay
                 gate[120 + v % 9] = odd[(v + 2) % std::size(odd)]; // low, in release or idle
                 gate[v % 2 == 0 ? 64 : 65] = odd[(v + 1) % std::size(odd)]; // the first frame of a run
             }
         }},
        {"zero, negative and NaN times",
         [=](E& s) {
             const float times[] = {0, -0.0f, -0.001f, nan, inf};
             for (size_t v = 0; v < s.Voices(); ++v)
                 s.Own(v, v % 3 == 0 ? E::A : v % 3 == 1 ? E::D : E::R).assign(E::Frames, times[v / 3 % std::size(times)]);
         }},
        {"sustains NaN, negative and above 1",
         [=](E& s) {
             const float sustains[] = {nan, -0.25f, 1.5f, 0, inf};
             for (size_t v = 0; v < s.Voices(); v += 2)
                 s.Own(v, E::S).assign(E::Frames, sustains[v / 2 % std::size(sustains)]);
         }},
        {"every stage at the start, above and below the gate's threshold",
         [=](E& s) {
             for (size_t v = 0; v < s.Voices(); ++v)
                 place(s, v, int32_t(v % 5), 0.1f + 0.05f * float(v % 7), v % 2 == 0 ? 0.6f : below);
         }},
        {"states gone NaN, infinite and subnormal",
         [=](E& s) {
             for (size_t v = 0; v < s.Voices(); ++v) {
                 const float odd[] = {nan, inf, std::numeric_limits<float>::denorm_min(), -inf};
                 place(s, v, int32_t(v % 4), 0.3f, 0.5f);
                 (v % 3 == 0 ? s.states[v].value : v % 3 == 1 ? s.states[v].peak : s.states[v].lastGate) =
                     odd[v / 3 % std::size(odd)];
             }
         }},
        {"outputs written over their gates", [](E& s) { s.WriteOverInputs(); }},
    };
    ExpectLanesMatchOneVoice<E>({8}, cases);
}

// Forcing the portable kernels takes every lane group back to one record per voice.
TEST(VoiceLanes, PortableKernelsRunOneVoicePerRecord)
{
    const bool wasForced = SgForcePortableKernels(true);
    EXPECT_EQ(SgVoiceLaneWidth(), 1);
    SgForcePortableKernels(false);
    EXPECT_GE(SgVoiceLaneWidth(), 4);
    {
        LaneCap cap(4);
        EXPECT_EQ(SgVoiceLaneWidth(), 4);
    }
    SgForcePortableKernels(wasForced);
}

} // namespace
