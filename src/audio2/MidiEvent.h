#pragma once

// One MIDI event as the hosts hand it to the engine and the editor. A plain value:
// copied into queues, arrays and messages without any ownership.

#include <cstdint>

struct MidiEvent {
    enum Type : int32_t {
        None = 0,
        NoteOn = 1,
        NoteOff = 2,
        CC = 3,
        AllOff = 5,
        BeginCC = 10, // editor only: a burst of controller messages starts
        EndCC = 11,   // editor only: the burst ended
        PitchBend = 12,
    };

    int32_t type = None;
    int32_t number = 0;  // note number, or controller number
    int32_t value = 0;   // controller value 0..127
    double velocity = 0; // 0..1 for note-on
    double pitch = 0;    // hertz for note events; the bend amount for pitch-bend events
    int32_t channel = 0; // 1..16; 0 for system messages

    // Sets `number` and `pitch` from the note table; a note above 127 is refused with a
    // warning and leaves the event unchanged; any thread; no allocation for a valid note.
    void SetNote(uint8_t note);

    // 13.75 * 2^((note - 9) / 12) rounded to float; filled during static initialisation,
    // so no audio thread ever fills it.
    static float NoteFrequency(uint8_t note);
};
