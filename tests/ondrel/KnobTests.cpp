// Knobs: dragging, typing, MIDI learning and bursts, ranges and their archive.

#include "ModelFixture.h"

#include <rapidjson/document.h>

#include <cmath>

using namespace ModelKinds;

struct Knobs : ModelFixture {
    KnobNode* node = Make<KnobNode>("TestKnob");
    OndrelKnob& knob = node->knob;
    Vec2 centre = node->GetPosition() + knob.GetPosition();
};

TEST_F(Knobs, ADragIsOneStepBackToTheValueAtThePress)
{
    knob.SetMin(20);
    knob.SetMax(20000);
    knob.SetValue(440);
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();

    editor->ProcessEvent(Mouse(EventType::MouseDown, centre));
    EXPECT_TRUE(knob.IsDragging());
    // 400 units right and up together sweep the range twice over: clamped at the top.
    editor->ProcessEvent(Mouse(EventType::MouseDrag, centre + Vec2(10, 10)));
    float t = (440.0f - 20) / (20000 - 20) + 20.0f / 400;
    EXPECT_FLOAT_EQ(knob.GetValue(), (1 - t) * 20 + t * 20000);
    editor->ProcessEvent(Mouse(EventType::MouseDrag, centre + Vec2(400, 400)));
    editor->ProcessEvent(Mouse(EventType::MouseUp, centre + Vec2(400, 400)));
    EXPECT_EQ(knob.GetValue(), 20000);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(knob.GetValue(), 440);
}

TEST_F(Knobs, TypedValuesAndRanges)
{
    editor->ProcessEvent(Mouse(EventType::MouseDown, centre, RightButton));
    EXPECT_EQ(listener.menuItems, (std::vector<std::string>{"Set Min", "Set Max", "Set Value", "Learn Midi CC"}));

    struct Case {
        const char* item;
        const char* text;
        float value, min, max;
    };
    const Case cases[] = {
        {"Set Value", "  0.25xyz", 0.25f, 0, 1},
        {"Set Value", "7", 1, 0, 1},      // clamped to the range
        {"Set Value", "abc", 1, 0, 1},    // no number: unchanged
        {"Set Min", "5", 1, 5, 1},        // ranges take the number as it is
        {"Set Max", "-inf", 1, 5, 1},     // not finite: unchanged
    };
    for (const Case& c : cases) {
        editor->ShowMenu(&knob, Box(), knob.GetMenu());
        editor->MenuCommand(c.item);
        EXPECT_EQ(listener.textTitle, c.item);
        editor->EnterText(c.text);
        EXPECT_EQ(knob.GetStoredValue(), c.value) << c.item << " " << c.text;
        EXPECT_EQ(knob.GetMin(), c.min) << c.item << " " << c.text;
        EXPECT_EQ(knob.GetMax(), c.max) << c.item << " " << c.text;
    }
    // Minimum above the maximum: the arc position is clamped, never NaN.
    EXPECT_TRUE(std::isfinite(knob.GetNormalized()));

    // The dialog does not block: an answer for a deleted knob is dropped.
    editor->ShowMenu(&knob, Box(), knob.GetMenu());
    editor->MenuCommand("Set Value");
    patch->Select(node);
    editor->DeleteSelection();
    editor->EnterText("0.5");
    EXPECT_TRUE(patch->IsEmpty());
}

TEST_F(Knobs, AnEmptyRangeHasNormalizedZero)
{
    rapidjson::Document empty(rapidjson::kObjectType);
    knob.UnArchive(JsonReader(empty));
    EXPECT_EQ(knob.GetMin(), 0);
    EXPECT_EQ(knob.GetMax(), 0);
    EXPECT_EQ(knob.GetNormalized(), 0);
    // Inverted ranges keep their formula.
    knob.SetMin(1);
    knob.SetMax(0);
    knob.SetValueNow(0.25f);
    EXPECT_EQ(knob.GetNormalized(), 0.75f);
}

TEST_F(Knobs, MidiLearnAndOneStepPerBurst)
{
    editor->Commit();
    editor->ShowMenu(&knob, Box(), knob.GetMenu());
    editor->MenuCommand("Learn Midi CC");
    EXPECT_TRUE(knob.IsLearning());
    size_t index = editor->GetUndoStack().GetIndex();

    MidiEvent cc;
    cc.type = MidiEvent::CC;
    cc.number = 7;
    cc.value = 64;
    editor->ProcessMidi(cc); // starts a burst, assigns 7 and sets the value
    EXPECT_EQ(knob.GetCC(), 7);
    EXPECT_EQ(knob.GetStoredValue(), 0.5f);
    cc.value = 127;
    editor->ProcessMidi(cc);
    EXPECT_EQ(knob.GetStoredValue(), 127.0f / 128);
    cc.number = 8; // another controller leaves the knob alone
    cc.value = 0;
    editor->ProcessMidi(cc);
    EXPECT_EQ(knob.GetStoredValue(), 127.0f / 128);

    MidiEvent end;
    end.type = MidiEvent::EndCC;
    patch->ProcessMidi(end);
    editor->Commit();
    // Learning and the burst: two steps (the assignment and the value).
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(knob.GetStoredValue(), 0.5f);
    EXPECT_EQ(knob.GetCC(), -1);

    rapidjson::Document doc;
    rapidjson::Value archive;
    knob.Archive(archive, doc.GetAllocator());
    EXPECT_FALSE(archive.HasMember("CC"));
    knob.SetCC(0);
    knob.Archive(archive, doc.GetAllocator());
    ASSERT_TRUE(archive.HasMember("CC"));
    EXPECT_EQ(archive["CC"].GetInt(), 0);
    EXPECT_EQ(knob.GetMenu().back(), "Unassign Midi CC 0");
}

TEST_F(Knobs, ARestoredValueIsNotClampedAndReachesTheEngineAtOnce)
{
    rapidjson::Document object;
    object.Parse(R"({"value": 2, "min": 0, "max": 1})");
    knob.UnArchive(JsonReader(object));
    EXPECT_EQ(knob.GetStoredValue(), 2);
    // No glide: the first frame after the compile already holds it (the other input is 0).
    auto* sink = Make<SinkNode>("TestSink");
    sink->_in.Connect(node->GetOutputs()[0], false);
    EXPECT_EQ(Process(1)[0], 2);
}
