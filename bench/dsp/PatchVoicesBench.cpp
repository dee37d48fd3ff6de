// The subtractive voices through SgPatch, as near the reference "voices" patch as the kinds
// that exist allow: per chain of 16 voices, a 16-value pitch source stands in for the
// keyboard and a shared gate for its note gates (struck every 0.5 s, held 0.4 s), and the
// speaker sums the voices (times 0.02) instead of a poly mix. Each iteration is 60 s
// of audio at 48 kHz, so its time is the CPU seconds per 60 s. Argument: host block frames.

#include "KindTestKit.h"

#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint64_t Rate = 48000;

// 1 for the first 0.4 s of every 0.5 s, from the block's frame position.
class Gate : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override
    {
        struct Kernel {
            float* out;
            void Run(const SgProcessInfo& info) const
            {
                for (uint64_t k = 0; k < info.frames; ++k)
                    out[info.start + k] = (info.framePosition + k) % (Rate / 2) < Rate * 4 / 10 ? 1.0f : 0.0f;
            }
        };
        program.Append(this, Kernel{out.GetData(voice)});
    }

    Output out{this, "out"};
};

struct Chain {
    std::vector<std::shared_ptr<SgNode>> nodes;
};

void Connect(SgNode::Output& from, SgNode::Input& to) { SgNode::Connect(&from, &to); }

void BuildVoices(SgPatch& patch, std::vector<std::shared_ptr<SgNode>>& keep)
{
    auto constant = [&](float value) {
        auto node = KindTest::Value(value);
        keep.push_back(node);
        return node;
    };
    auto one = constant(1), cutoff = constant(2000), resonance = constant(0.75f), attack = constant(0.005f),
         decay = constant(0.25f), sustain = constant(0.6f), release = constant(0.0833f), level = constant(0.02f);
    auto gate = std::make_shared<Gate>();
    keep.push_back(gate);
    for (int chain = 0; chain < 4; ++chain) {
        std::vector<float> pitches;
        for (int v = 0; v < 16; ++v)
            pitches.push_back((float)(55 * std::pow(2.0, (chain * 16 + v) / 12.0)));
        auto pitch = KindTest::Constant(pitches);
        auto osc = std::make_shared<SgAnalogOscNode>();
        auto filter = std::make_shared<SgFilterNode>();
        auto env = std::make_shared<SgADSRNode>();
        auto shaped = std::make_shared<SgMultNode>();
        auto scaled = std::make_shared<SgMultNode>();
        auto speaker = std::make_shared<SgSpeakerNode>();
        osc->_wave = SgAnalogOscNode::Saw;
        Connect(pitch->out, osc->pitch);
        Connect(one->out, osc->amplitude);
        Connect(osc->out, filter->in);
        Connect(cutoff->out, filter->frequency);
        Connect(resonance->out, filter->resonance);
        Connect(attack->out, env->a);
        Connect(decay->out, env->d);
        Connect(sustain->out, env->s);
        Connect(release->out, env->r);
        Connect(gate->out, env->gate);
        Connect(filter->out, shaped->a);
        Connect(env->env, shaped->b);
        Connect(shaped->product, scaled->a);
        Connect(level->out, scaled->b);
        Connect(scaled->product, speaker->left);
        Connect(scaled->product, speaker->right);
        patch.AddNode(speaker);
        keep.insert(keep.end(), {pitch, osc, filter, env, shaped, scaled, speaker});
    }
    patch.Compile();
}

void PatchVoices(benchmark::State& state)
{
    const uint64_t frames = (uint64_t)state.range(0);
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    BuildVoices(patch, keep);
    std::vector<float> output(2 * frames);
    const SgProcessInfo block{.frames = frames, .sampleRate = Rate, .output = output.data(), .outputChannels = 2};
    patch.Process(block);
    for (auto _ : state)
        for (uint64_t position = 0; position < Rate * 60; position += frames)
            patch.Process(block);
    benchmark::DoNotOptimize(output.data());
}

} // namespace

BENCHMARK(PatchVoices)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
