/*
 * Checks that MidiEvent::SetNote stores the note number together with its pitch and leaves type
 * and channel alone, and that a number above 127 prints a warning and keeps the earlier note.
 */
#include "audio2/MidiEvent.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MidiEvent, SetNoteLooksThePitchUp)
{
    struct Case {
        uint8_t note;
        double pitch;
    };
    // 13.75 * 2^((n - 9) / 12), rounded to float.
    for (Case c : {Case{69, 440.0}, Case{9, 13.75}, Case{0, double(float(13.75 * std::exp2(-0.75)))},
                   Case{127, double(float(13.75 * std::exp2(118.0 / 12.0)))}, Case{81, 880.0}}) {
        MidiEvent event;
        event.type = MidiEvent::NoteOn;
        event.channel = 3;
        event.SetNote(c.note);
        // The expected pitches are rounded through float, so an exact match is required; for
        // example, note 69 gives 13.75 * 2^((69 - 9) / 12) = 13.75 * 32 = 440.
        EXPECT_EQ(event.pitch, c.pitch) << int(c.note);
        EXPECT_EQ(event.number, c.note);
        EXPECT_EQ(event.type, MidiEvent::NoteOn);
        EXPECT_EQ(event.channel, 3);
    }
}

TEST(MidiEvent, NoteOutOfRangeWarnsAndChangesNothing)
{
    for (int note : {128, 255}) {
        MidiEvent event;
        event.SetNote(60);
        testing::internal::CaptureStdout();
        // Both 128 and 255 fit in uint8_t unchanged, and both lie above the 0 to 127 note range.
        event.SetNote(uint8_t(note));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Warning: out of range midi note number: " + std::to_string(note) + "\n");
        EXPECT_EQ(event.number, 60);
        EXPECT_EQ(event.pitch, double(MidiEvent::NoteFrequency(60)));
    }
}
