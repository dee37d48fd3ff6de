#pragma once

// Raw MIDI bytes to the records the engine and the editor take. Both hosts use this one
// conversion: the program on its MIDI input thread, the plug-in on the audio thread.

#include "audio2/MidiEvent.h"

#include <array>
#include <cstddef>
#include <cstdint>

// At most two records come from one message: "All Notes Off" and "All Sound Off" give
// their controller record and then an all-off record.
struct MidiRecords {
    std::array<MidiEvent, 2> events{};
    size_t count = 0;

    const MidiEvent* begin() const { return events.data(); }
    const MidiEvent* end() const { return events.data() + count; }
};

// The records of one complete message (status byte first). Note on and off, controllers and
// the pitch wheel give records; every other message, a message cut short and a data byte with
// its top bit set give none. Any thread; no allocation, no I/O.
MidiRecords ConvertMidiMessage(const uint8_t* bytes, size_t size);
