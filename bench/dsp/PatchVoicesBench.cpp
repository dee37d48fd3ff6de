// The reference "voices" patch through SgPatch: 64 voices as four 16-voice keyboards on
// channels 1 to 4 playing notes 33 to 96, all struck every 0.5 s and held 0.4 s by MIDI
// events in the blocks. Each voice is a saw into the resonant filter times an ADSR; the four
// poly mixes are summed, times 0.02, into a speaker. Each iteration is 60 s of audio at
// 48 kHz, so its time is the CPU seconds per 60 s. Arguments: host block frames, and voices
// (16, 32 or 64: the first one, two or four keyboards).

#include "KindTestKit.h"

#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint64_t Rate = 48000;
constexpr uint64_t StrikeFrames = Rate / 2; // a strike every 0.5 s
constexpr uint64_t GateFrames = Rate * 4 / 10; // held for 0.4 s
constexpr int MostChains = 4;
constexpr int ChainVoices = 16;
constexpr int LowestNote = 33; // 55 Hz

void Connect(SgNode::Output& from, SgNode::Input& to) { SgNode::Connect(&from, &to); }

void BuildVoices(SgPatch& patch, std::vector<std::shared_ptr<SgNode>>& keep, int chains)
{
    auto constant = [&](float value) {
        auto node = KindTest::Value(value);
        keep.push_back(node);
        return node;
    };
    auto one = constant(1), cutoff = constant(2000), resonance = constant(0.75f), attack = constant(0.005f),
         decay = constant(0.25f), sustain = constant(0.6f), release = constant(0.0833f), level = constant(0.02f);
    SgNode::Output* sum = nullptr;
    for (int chain = 0; chain < chains; ++chain) {
        auto keyboard = std::make_shared<SgKeyboardNode>();
        keyboard->_mode = 4; // 16 voices
        keyboard->_channel = chain + 1;
        auto osc = std::make_shared<SgAnalogOscNode>();
        auto filter = std::make_shared<SgFilterNode>();
        auto env = std::make_shared<SgADSRNode>();
        auto shaped = std::make_shared<SgMultNode>();
        auto mix = std::make_shared<SgPolyMixNode>();
        osc->_wave = SgAnalogOscNode::Saw; // shape unconnected: 0
        Connect(keyboard->pitch, osc->pitch);
        Connect(one->out, osc->amplitude);
        Connect(osc->out, filter->in);
        Connect(cutoff->out, filter->frequency);
        Connect(resonance->out, filter->resonance);
        Connect(attack->out, env->a);
        Connect(decay->out, env->d);
        Connect(sustain->out, env->s);
        Connect(release->out, env->r);
        Connect(keyboard->gate, env->gate);
        Connect(filter->out, shaped->a);
        Connect(env->env, shaped->b);
        Connect(shaped->product, mix->in);
        keep.insert(keep.end(), {keyboard, osc, filter, env, shaped, mix});
        if (sum == nullptr) {
            sum = &mix->out;
            continue;
        }
        auto add = std::make_shared<SgAddNode>();
        Connect(*sum, add->a);
        Connect(mix->out, add->b);
        keep.push_back(add);
        sum = &add->sum;
    }
    auto scaled = std::make_shared<SgMultNode>();
    auto speaker = std::make_shared<SgSpeakerNode>();
    Connect(*sum, scaled->a);
    Connect(level->out, scaled->b);
    Connect(scaled->product, speaker->left);
    Connect(scaled->product, speaker->right);
    keep.insert(keep.end(), {scaled, speaker});
    patch.AddNode(speaker);
    patch.Compile();
}

// Every note of every keyboard, as note-ons or as note-offs.
std::vector<MidiEvent> AllNotes(int32_t type, int chains)
{
    std::vector<MidiEvent> events;
    for (int chain = 0; chain < chains; ++chain)
        for (int v = 0; v < ChainVoices; ++v) {
            MidiEvent event;
            event.type = type;
            event.SetNote(uint8_t(LowestNote + chain * ChainVoices + v));
            event.velocity = type == MidiEvent::NoteOn ? 1.0 : 0.0;
            event.channel = chain + 1;
            events.push_back(event);
        }
    return events;
}

// Whether the block of `frames` starting at `position` holds a frame at `offset` into a strike period.
bool Holds(uint64_t position, uint64_t frames, uint64_t offset)
{
    const uint64_t into = (position + StrikeFrames - offset) % StrikeFrames; // frames since that moment
    return into == 0 || into + frames > StrikeFrames;
}

void PatchVoices(benchmark::State& state)
{
    const uint64_t frames = (uint64_t)state.range(0);
    const int chains = std::clamp(int(state.range(1)) / ChainVoices, 1, MostChains);
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    BuildVoices(patch, keep, chains);
    const std::vector<MidiEvent> strikes = AllNotes(MidiEvent::NoteOn, chains);
    const std::vector<MidiEvent> releases = AllNotes(MidiEvent::NoteOff, chains);
    std::vector<float> output(2 * frames);
    uint64_t position = 0;
    auto play = [&] {
        SgProcessInfo block{.frames = frames, .sampleRate = Rate, .output = output.data(), .outputChannels = 2};
        const std::vector<MidiEvent>* events = Holds(position, frames, 0)           ? &strikes
                                               : Holds(position, frames, GateFrames) ? &releases
                                                                                      : nullptr;
        if (events != nullptr) {
            block.events = events->data();
            block.eventCount = events->size();
        }
        patch.Process(block);
        position += frames;
    };
    play();
    for (auto _ : state)
        for (uint64_t done = 0; done < Rate * 60; done += frames)
            play();
    benchmark::DoNotOptimize(output.data());
}

} // namespace

BENCHMARK(PatchVoices)
    ->ArgNames({"frames", "voices"})
    ->ArgsProduct({{64, 256}, {16, 32, 64}})
    ->Unit(benchmark::kSecond);
