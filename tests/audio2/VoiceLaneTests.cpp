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
#include "audio2/SgKernelChoice.h"
#include "audio2/SgOscillatorNodes.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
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
