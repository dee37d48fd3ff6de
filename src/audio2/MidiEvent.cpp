/*
 * Fills a 128-entry note-to-hertz table once at start-up. Both lookups read it, and each refuses
 * numbers past its end.
 */
#include "MidiEvent.h"

#include "util/Format.h"

#include <array>
#include <cmath>

namespace {

std::array<float, 128> MakeNoteTable()
{
    std::array<float, 128> table{};
    for (int n = 0; n < 128; ++n)
        table[size_t(n)] = float(13.75 * std::pow(2.0, double(n - 9) / 12.0));
    return table;
}

const std::array<float, 128> noteTable = MakeNoteTable();

} // namespace

float MidiEvent::NoteFrequency(uint8_t note)
{
    return note < noteTable.size() ? noteTable[note] : 0.0f;
}

void MidiEvent::SetNote(uint8_t note)
{
    if (note > 127) {
        Print("Warning: out of range midi note number: %", int(note));
        return;
    }
    number = note;
    pitch = double(noteTable[note]);
}
