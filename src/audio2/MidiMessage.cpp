#include "audio2/MidiMessage.h"

namespace {

constexpr uint8_t AllSoundOff = 120;
constexpr uint8_t AllNotesOff = 123;

} // namespace

MidiRecords ConvertMidiMessage(const uint8_t* bytes, size_t size)
{
    MidiRecords records;
    if (!bytes || size < 3)
        return records;
    const uint8_t status = bytes[0];
    const uint8_t d1 = bytes[1];
    const uint8_t d2 = bytes[2];
    // A data byte of 128 or more is no MIDI; refusing the message here also keeps a note
    // number the note table refuses (with a printed warning) off the audio thread.
    if (status < 0x80 || d1 > 127 || d2 > 127)
        return records;

    MidiEvent event;
    event.channel = (status & 0x0F) + 1;
    switch (status & 0xF0) {
    case 0x90:
        if (d2 != 0) {
            event.type = MidiEvent::NoteOn;
            event.SetNote(d1);
            event.velocity = double(float(d2) * (1.0f / 127.0f));
            break;
        }
        [[fallthrough]];
    case 0x80:
        event.type = MidiEvent::NoteOff;
        event.SetNote(d1);
        break;
    case 0xB0:
        event.type = MidiEvent::CC;
        event.number = d1;
        event.value = d2;
        break;
    case 0xE0:
        event.type = MidiEvent::PitchBend;
        event.pitch = (double((int(d2) << 7) | int(d1)) - 8192.0) / 8192.0;
        break;
    default:
        return records;
    }
    records.events[records.count++] = event;

    // A host's stop sends these: release every held note, not just report the controller.
    if (event.type == MidiEvent::CC && (d1 == AllNotesOff || d1 == AllSoundOff)) {
        MidiEvent off;
        off.type = MidiEvent::AllOff;
        off.channel = event.channel;
        records.events[records.count++] = off;
    }
    return records;
}
