#pragma once

// The description of one audio block: passed by value to SgPatch::Process and, per chunk,
// to every record. A plain value without shared state.

#include "audio2/MidiEvent.h"

#include <cstdint>

struct SgProcessInfo {
    uint64_t frames = 0;     // frames to process: any count for a block, at most 256 in a chunk
    uint64_t sampleRate = 0; // whole hertz
    // Frame count since the engine started, at the run's first buffer position. Process
    // fills it per chunk, so time-based kinds run on whatever the host's block size.
    uint64_t framePosition = 0;
    const float* input = nullptr; // interleaved, frames x inputChannels; null when there are none
    uint64_t inputChannels = 0;
    float* output = nullptr;      // interleaved, frames x outputChannels; null when there are none
    uint64_t outputChannels = 0;
    const MidiEvent* events = nullptr; // the block's events in arrival order; null when none
    uint64_t eventCount = 0;
    uint64_t start = 0; // records process buffer positions [start, start + frames)
};
