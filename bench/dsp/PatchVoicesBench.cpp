// The reference "voices" patch through SgPatch. Each iteration is 60 s of audio at 48 kHz,
// so its time is the CPU seconds per 60 s. Argument: host block frames.

#include "VoicesPatch.h"

#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace VoicesPatch;

void PatchVoices(benchmark::State& state)
{
    const uint64_t frames = (uint64_t)state.range(0);
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    Build(patch, keep);
    const std::vector<MidiEvent> strikes = AllNotes(MidiEvent::NoteOn);
    const std::vector<MidiEvent> releases = AllNotes(MidiEvent::NoteOff);
    std::vector<float> output(2 * frames);
    uint64_t position = 0;
    auto play = [&] {
        SgProcessInfo block{.frames = frames, .sampleRate = Rate, .output = output.data(), .outputChannels = 2};
        const std::vector<MidiEvent>* events = EventsOfBlock(position, frames, strikes, releases);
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

BENCHMARK(PatchVoices)->Arg(64)->Arg(256)->Unit(benchmark::kSecond);
