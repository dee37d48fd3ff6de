// One 256-frame block of the reference voices patch through the plug-in's processBlock
// (host MIDI parsed, queued for the editor, interleaved and de-interleaved), next to
// SgPatch::Process alone on the same patch and events. Each iteration is 60 s of audio
// at 48 kHz: its time is the CPU seconds per 60 s, and the ratio of the two is the
// processor's cost.

#include "VoicesPatch.h"

#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "plugin/OndrelAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace VoicesPatch;

constexpr int Frames = 256;

juce::MidiBuffer HostMidi(const std::vector<MidiEvent>& events)
{
    juce::MidiBuffer buffer;
    for (const MidiEvent& event : events)
        buffer.addEvent(event.type == MidiEvent::NoteOn
                            ? juce::MidiMessage::noteOn(event.channel, event.number, uint8_t(127))
                            : juce::MidiMessage::noteOff(event.channel, event.number),
                        0);
    return buffer;
}

void EngineAlone(benchmark::State& state)
{
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    Build(patch, keep);
    const std::vector<MidiEvent> strikes = AllNotes(MidiEvent::NoteOn), releases = AllNotes(MidiEvent::NoteOff);
    std::vector<float> output(2 * Frames);
    uint64_t position = 0;
    auto play = [&] {
        SgProcessInfo block{.frames = Frames, .sampleRate = Rate, .output = output.data(), .outputChannels = 2};
        if (const std::vector<MidiEvent>* events = EventsOfBlock(position, Frames, strikes, releases)) {
            block.events = events->data();
            block.eventCount = events->size();
        }
        patch.Process(block);
        position += Frames;
    };
    play();
    for (auto _ : state)
        for (uint64_t done = 0; done < Rate * 60; done += Frames)
            play();
    benchmark::DoNotOptimize(output.data());
}

void ProcessorBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OndrelAudioProcessor processor;
    std::vector<std::shared_ptr<SgNode>> keep;
    Build(*processor.GetEditor()->GetEnginePatch(), keep);
    processor.prepareToPlay(double(Rate), Frames);
    const std::vector<MidiEvent> strikes = AllNotes(MidiEvent::NoteOn), releases = AllNotes(MidiEvent::NoteOff);
    juce::MidiBuffer strikeMidi = HostMidi(strikes), releaseMidi = HostMidi(releases), none;
    juce::AudioBuffer<float> buffer(2, Frames);
    uint64_t position = 0;
    auto play = [&] {
        const std::vector<MidiEvent>* events = EventsOfBlock(position, Frames, strikes, releases);
        processor.processBlock(buffer, events == &strikes ? strikeMidi : events ? releaseMidi : none);
        position += Frames;
    };
    play();
    for (auto _ : state)
        for (uint64_t done = 0; done < Rate * 60; done += Frames)
            play();
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    processor.releaseResources();
}

} // namespace

BENCHMARK(EngineAlone)->Unit(benchmark::kSecond);
BENCHMARK(ProcessorBlock)->Unit(benchmark::kSecond);
