// The reference "voices" patch through SgPatch: 64 voices as four 16-voice keyboards on
// channels 1 to 4 playing notes 33 to 96, all struck every 0.5 s and held 0.4 s by MIDI
// events in the blocks. Each voice is a saw into the resonant filter times an ADSR; the four
// poly mixes are summed, times 0.02, into a speaker. Each iteration is 60 s of audio at
// 48 kHz, so its time is the CPU seconds per 60 s. Arguments: host block frames, and voices
// (16, 32 or 64: the first one, two or four keyboards).

#include "VoicesPatch.h"

#include "audio2/SgPatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace VoicesPatch;

void PatchVoices(benchmark::State& state)
{
    const uint64_t frames = (uint64_t)state.range(0);
    const int chains = std::clamp(int(state.range(1)) / ChainVoices, 1, Chains);
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    Build(patch, keep, chains);
    const std::vector<MidiEvent> strikes = AllNotes(MidiEvent::NoteOn, chains);
    const std::vector<MidiEvent> releases = AllNotes(MidiEvent::NoteOff, chains);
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

BENCHMARK(PatchVoices)
    ->ArgNames({"frames", "voices"})
    ->ArgsProduct({{64, 256}, {16, 32, 64}})
    ->Unit(benchmark::kSecond);
