// The MIDI, audio, mixing and switching kinds through Process, in host blocks of 64 frames.

#include "audio2/SgIoNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr uint64_t blockFrames = 64;

// A stereo input whose left channel sweeps the selector over all eight inputs.
std::vector<float> SweepInput()
{
    std::vector<float> input(2 * blockFrames);
    for (uint64_t i = 0; i < blockFrames; ++i) {
        input[2 * i] = float(i % 8) + 0.5f;
        input[2 * i + 1] = std::sin(float(i) * 0.1f);
    }
    return input;
}

// Mic into a mux and a demux (selector changing every frame), the demux outputs through two
// mixers and the results into a speaker: ns per frame of the whole block.
void SwitchingPerFrame(benchmark::State& state)
{
    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto mux = std::make_shared<SgMux8Node>();
    auto demux = std::make_shared<SgDemux8Node>();
    SgNode::Connect(&mic->left, &mux->sel);
    SgNode::Connect(&mic->left, &demux->sel);
    SgNode::Connect(&mic->right, &demux->in);
    for (size_t k = 1; k < mux->GetInputs().size(); ++k)
        SgNode::Connect(&mic->right, mux->GetInputs()[k]);
    auto low = std::make_shared<SgMixer4x1Node>();
    auto high = std::make_shared<SgMixer4x1Node>();
    for (size_t k = 0; k < 4; ++k) {
        SgNode::Connect(demux->GetOutputs()[k], low->GetInputs()[k]);
        SgNode::Connect(demux->GetOutputs()[k + 4], high->GetInputs()[k]);
    }
    auto fade = std::make_shared<SgLegacyCrossfadeNode>();
    SgNode::Connect(&low->out, &fade->a);
    SgNode::Connect(&high->out, &fade->b);
    SgNode::Connect(&mic->right, &fade->c);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&mux->out, &speaker->left);
    SgNode::Connect(&fade->result, &speaker->right);
    patch.AddNode(speaker);
    patch.Compile();

    const std::vector<float> input = SweepInput();
    std::vector<float> output(2 * blockFrames);
    const SgProcessInfo block{.frames = blockFrames, .sampleRate = 48000, .input = input.data(), .inputChannels = 2,
                              .output = output.data(), .outputChannels = 2};
    patch.Process(block);
    for (auto _ : state)
        patch.Process(block);
    state.counters["per_frame"] =
        benchmark::Counter(double(blockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SwitchingPerFrame);

// A 16-voice keyboard struck with 16 notes and released every block, its gates summed by a
// poly mix into a speaker: ns per block.
void KeyboardSixteenVoices(benchmark::State& state)
{
    SgPatch patch;
    auto keyboard = std::make_shared<SgKeyboardNode>();
    keyboard->_mode = 4;
    auto mix = std::make_shared<SgPolyMixNode>();
    SgNode::Connect(&keyboard->gate, &mix->in);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&mix->out, &speaker->left);
    SgNode::Connect(&keyboard->pitch, &speaker->right);
    patch.AddNode(speaker);
    patch.Compile();

    std::vector<MidiEvent> events;
    for (uint8_t note = 40; note < 56; ++note) {
        MidiEvent on;
        on.type = MidiEvent::NoteOn;
        on.SetNote(note);
        on.velocity = 1;
        events.push_back(on);
    }
    for (uint8_t note = 40; note < 56; ++note) {
        MidiEvent off;
        off.type = MidiEvent::NoteOff;
        off.SetNote(note);
        events.push_back(off);
    }
    std::vector<float> output(2 * blockFrames);
    const SgProcessInfo block{.frames = blockFrames, .sampleRate = 48000, .output = output.data(), .outputChannels = 2,
                              .events = events.data(), .eventCount = events.size()};
    for (auto _ : state)
        patch.Process(block);
}
BENCHMARK(KeyboardSixteenVoices);

} // namespace
