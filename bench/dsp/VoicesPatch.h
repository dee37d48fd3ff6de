#pragma once

// The reference "voices" patch of the benchmarks, built in code: 64 voices as four
// 16-voice keyboards on channels 1 to 4 playing notes 33 to 96, all struck every 0.5 s and
// held 0.4 s by MIDI events in the blocks. Each voice is a saw into the resonant filter
// times an ADSR; the four poly mixes are summed, times 0.02, into a speaker.

#include "audio2/MidiEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

class SgNode;
class SgPatch;

namespace VoicesPatch {

constexpr uint64_t Rate = 48000;
constexpr uint64_t StrikeFrames = Rate / 2;    // a strike every 0.5 s
constexpr uint64_t GateFrames = Rate * 4 / 10; // held for 0.4 s
constexpr int Chains = 4; // at most
constexpr int ChainVoices = 16;
constexpr int LowestNote = 33; // 55 Hz

// Builds the patch with the first `chains` keyboards into `patch`, registers its speaker and
// compiles; `keep` holds the nodes.
void Build(SgPatch& patch, std::vector<std::shared_ptr<SgNode>>& keep, int chains = Chains);

// Every note of the first `chains` keyboards, as note-ons or as note-offs.
std::vector<MidiEvent> AllNotes(int32_t type, int chains = Chains);

// The events of the block of `frames` starting at `position`: the strikes, the releases or none.
const std::vector<MidiEvent>* EventsOfBlock(uint64_t position, uint64_t frames, const std::vector<MidiEvent>& strikes,
                                            const std::vector<MidiEvent>& releases);

} // namespace VoicesPatch
