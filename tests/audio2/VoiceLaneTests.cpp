// Kinds that run several voices in the vector lanes of one record must give, voice by voice,
// the very bits of their one-voice records: the same patch is played twice, once as compiled
// and once with every such kind forced back to a record per voice, over odd block splits,
// every voice count from 1 to 16, inside a loop that runs sample by sample and across
// recompiles that regroup the voices mid-stream.

#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgFilterNodes.h"
#include "audio2/SgOscillatorNodes.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <cstring>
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

// Saw voices of different pitches and shapes through the resonant low-pass with a cutoff and a resonance
// per voice; a unit delay can feed half of the filter's output back into its input.
struct VoicePatch {
    SgPatch patch;
    std::shared_ptr<SgPolyConstantNode> pitches = Constant({0});
    std::shared_ptr<SgPolyConstantNode> cutoffs = Constant({0});
    std::shared_ptr<SgPolyConstantNode> resonances = Constant({0});
    std::shared_ptr<SgPolyConstantNode> shapes = Constant({0});
    std::shared_ptr<SgConstantNode> half = Value(0.5f);
    std::shared_ptr<SgAnalogOscNode> osc;
    std::shared_ptr<SgFilterNode> filter;
    std::shared_ptr<SgMultNode> scale = std::make_shared<SgMultNode>();
    std::shared_ptr<SgAddNode> add = std::make_shared<SgAddNode>();
    Feedback::UnitDelay delay;
    std::shared_ptr<SgTapNode> tap;
    std::vector<std::vector<float>> heard; // per voice, everything the tap saw

    explicit VoicePatch(bool lanes)
        : osc(Make<SgAnalogOscNode>(lanes))
        , filter(Make<SgFilterNode>(lanes))
    {
        osc->_wave = SgAnalogOscNode::Saw;
        SgNode::Connect(&pitches->out, &osc->pitch);
        SgNode::Connect(&half->out, &osc->amplitude);
        SgNode::Connect(&shapes->out, &osc->shape);
        SgNode::Connect(&osc->out, &add->a);
        SgNode::Connect(&delay.read->out, &scale->a);
        SgNode::Connect(&half->out, &scale->b);
        SgNode::Connect(&scale->product, &add->b);
        SgNode::Connect(&add->sum, &filter->in);
        SgNode::Connect(&cutoffs->out, &filter->frequency);
        SgNode::Connect(&resonances->out, &filter->resonance);
        tap = TapOn(patch, filter->out);
        patch.AddNode(delay.write);
    }

    void SetVoices(int voices)
    {
        pitches->_values.clear();
        cutoffs->_values.clear();
        resonances->_values.clear();
        shapes->_values.clear();
        for (int v = 0; v < voices; ++v) {
            pitches->_values.push_back(90.0f + 61.0f * float(v));
            cutoffs->_values.push_back(300.0f + 450.0f * float(v));
            resonances->_values.push_back(0.2f + 0.05f * float(v));
            shapes->_values.push_back(float(v % 3) * 0.3f);
        }
        patch.Compile();
    }

    void SetFeedback(bool on)
    {
        SgNode::Connect(on ? &filter->out : nullptr, &delay.write->in);
        patch.Compile();
    }

    void PlaySplits()
    {
        for (uint64_t frames : {1, 255, 256, 257, 600, 1024}) {
            Play(patch, frames);
            for (int v = 0; v < filter->GetVoiceCount(); ++v) {
                if (heard.size() <= size_t(v))
                    heard.resize(size_t(v) + 1);
                tap->Read(v, heard[size_t(v)]);
            }
        }
    }
};

void ExpectSameBits(const VoicePatch& lanes, const VoicePatch& plain)
{
    ASSERT_EQ(lanes.heard.size(), plain.heard.size());
    for (size_t v = 0; v < plain.heard.size(); ++v) {
        ASSERT_EQ(lanes.heard[v].size(), plain.heard[v].size()) << "voice " << v;
        EXPECT_EQ(std::memcmp(lanes.heard[v].data(), plain.heard[v].data(), plain.heard[v].size() * sizeof(float)), 0)
            << "voice " << v;
    }
}

TEST(VoiceLanes, EveryVoiceCountAndSplitMatchesOneVoiceRecords)
{
    for (bool feedback : {false, true}) {
        for (int voices = 1; voices <= 16; ++voices) {
            SCOPED_TRACE(testing::Message() << voices << " voices, feedback " << feedback);
            VoicePatch lanes(true), plain(false);
            for (VoicePatch* patch : {&lanes, &plain}) {
                patch->SetFeedback(feedback);
                patch->SetVoices(voices);
                patch->PlaySplits();
            }
            ExpectSameBits(lanes, plain);
            // The voices really are played: the first one is not silent.
            float loudest = 0;
            for (float x : plain.heard[0])
                loudest = std::max(loudest, std::abs(x));
            EXPECT_GT(loudest, 0.01f);
        }
    }
}

// Regrouping mid-stream: each voice goes on from the histories it had, whichever record ran it.
TEST(VoiceLanes, RecompilesThatRegroupVoicesKeepEveryVoiceExact)
{
    VoicePatch lanes(true), plain(false);
    for (VoicePatch* patch : {&lanes, &plain}) {
        patch->SetVoices(6);
        patch->PlaySplits();
        patch->SetVoices(13);
        patch->PlaySplits();
        patch->SetFeedback(true);
        patch->PlaySplits();
        patch->SetVoices(9);
        patch->PlaySplits();
        patch->SetFeedback(false);
        patch->PlaySplits();
    }
    ExpectSameBits(lanes, plain);
}

} // namespace
