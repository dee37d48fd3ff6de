/*
 * Feeds raw MIDI byte strings to ConvertMidiMessage and compares every field of each record it
 * produces. Message kinds the converter ignores must give no records, and so must messages that
 * are cut short, lack a status byte or carry a data byte above 127. A second test checks that
 * MidiEventQueue takes 1024 pushes, refuses the next one, and gives them back in push order
 * through ConsumeAll. After that the queue is empty and accepts pushes again.
 */
#include "audio2/MidiEventQueue.h"
#include "audio2/MidiMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One expected record, with the type kept as the plain integer the converter writes.
struct Expected {
    int32_t type;
    int32_t number;
    int32_t value;
    double velocity;
    double pitch;
    int32_t channel;
};

// Rounded through float and then widened to double, so EXPECT_EQ can compare it exactly with the
// converter's pitch; note 60 gives 13.75 * 2^(51/12), about 261.63.
double NotePitch(int note) { return double(float(13.75 * std::exp2((note - 9) / 12.0))); }

struct MessageCase {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<Expected> records;
};

} // namespace

TEST(MidiMessage, ConvertsEachKindOfMessage)
{
    // Channels come out 1-based: a status low nibble of 0 gives 1, and F gives 16. Pitch-wheel
    // data is LSB then MSB, so 0x00 0x40 is 8192, which becomes 0.0, and 0x7F 0x7F is 16383, which
    // becomes (16383 - 8192) / 8192. Velocity is scaled by 1/127 in float.
    const std::vector<MessageCase> cases = {
        {"note on, channel 1", {0x90, 69, 64}, {{1, 69, 0, double(64.0f * (1.0f / 127.0f)), 440.0, 1}}},
        {"note on, velocity 127, channel 16", {0x9F, 60, 127}, {{1, 60, 0, 1.0, NotePitch(60), 16}}},
        {"note on with velocity 0 is a note off", {0x93, 60, 0}, {{2, 60, 0, 0.0, NotePitch(60), 4}}},
        {"note off keeps no velocity", {0x80, 0, 99}, {{2, 0, 0, 0.0, NotePitch(0), 1}}},
        {"note 127", {0x90, 127, 1}, {{1, 127, 0, double(1.0f / 127.0f), NotePitch(127), 1}}},
        {"controller", {0xB5, 7, 100}, {{3, 7, 100, 0.0, 0.0, 6}}},
        {"all sound off adds an all-off record", {0xB0, 120, 0}, {{3, 120, 0, 0, 0, 1}, {5, 0, 0, 0, 0, 1}}},
        {"all notes off adds an all-off record", {0xBF, 123, 0}, {{3, 123, 0, 0, 0, 16}, {5, 0, 0, 0, 0, 16}}},
        {"pitch wheel bottom", {0xE0, 0x00, 0x00}, {{12, 0, 0, 0.0, -1.0, 1}}},
        {"pitch wheel centre", {0xE2, 0x00, 0x40}, {{12, 0, 0, 0.0, 0.0, 3}}},
        {"pitch wheel top", {0xEF, 0x7F, 0x7F}, {{12, 0, 0, 0.0, 8191.0 / 8192.0, 16}}},
        {"program change", {0xC0, 5}, {}},
        {"channel pressure", {0xD0, 64}, {}},
        {"polyphonic pressure", {0xA0, 60, 64}, {}},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {}},
        {"clock", {0xF8}, {}},
        {"start", {0xFA}, {}},
        {"empty", {}, {}},
        {"note on cut short", {0x90, 60}, {}},
        {"no status byte", {60, 100, 0}, {}},
        {"note number 128", {0x90, 128, 100}, {}},
        {"note number 255", {0x80, 255, 0}, {}},
        {"velocity above 127", {0x90, 60, 200}, {}},
    };
    for (const MessageCase& c : cases) {
        MidiRecords records = ConvertMidiMessage(c.bytes.data(), c.bytes.size());
        // The count is asserted rather than expected, because the loop below indexes c.records up
        // to records.count and would otherwise read past it.
        ASSERT_EQ(records.count, c.records.size()) << c.name;
        for (size_t i = 0; i < records.count; ++i) {
            const MidiEvent& got = records.events[i];
            const Expected& want = c.records[i];
            EXPECT_EQ(got.type, want.type) << c.name;
            EXPECT_EQ(got.number, want.number) << c.name;
            EXPECT_EQ(got.value, want.value) << c.name;
            // Both sides compute velocity and pitch with the same float rounding, so exact
            // equality is intended.
            EXPECT_EQ(got.velocity, want.velocity) << c.name;
            EXPECT_EQ(got.pitch, want.pitch) << c.name;
            EXPECT_EQ(got.channel, want.channel) << c.name;
        }
    }
}

TEST(MidiEventQueue, HoldsItsCapacityInOrderAndDropsTheRest)
{
    MidiEventQueue queue;
    constexpr size_t capacity = 1024; // records held between two blocks
    for (size_t i = 0; i <= capacity; ++i) {
        MidiEvent event;
        event.type = MidiEvent::CC;
        event.number = int32_t(i);
        // Only i = 1024, the 1025th push, returns false; that record is dropped and does not
        // overwrite an earlier one.
        EXPECT_EQ(queue.Push(event), i < capacity) << i;
    }
    std::vector<int32_t> numbers;
    // ConsumeAll returns how many records it handed to the callback, and the loop below checks
    // they arrived in push order.
    EXPECT_EQ(queue.ConsumeAll([&](const MidiEvent& e) { numbers.push_back(e.number); }), capacity);
    ASSERT_EQ(numbers.size(), capacity);
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], int32_t(i));
    // The first ConsumeAll emptied the queue, so a second one finds nothing.
    EXPECT_EQ(queue.ConsumeAll([](const MidiEvent&) {}), 0u);
    MidiEvent again;
    // Draining freed the room, so a push succeeds again.
    EXPECT_TRUE(queue.Push(again));
}
