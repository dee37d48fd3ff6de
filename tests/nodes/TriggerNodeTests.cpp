// The "Trigger" kind: momentary and toggle presses drive the output, the menu learns and
// unassigns a MIDI note, stored flags count only when they are JSON true, and a note
// holding the trigger is not cut by a mouse release elsewhere.

#include "KindFixture.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/OndrelTriggerNode.h"

#include <algorithm>

namespace {

struct TriggerNodes : KindFixture {
    // At (-60, -20), the trigger puts its button centre at the patch origin, since button =
    // position + (60, 20).
    OndrelTriggerNode* trigger = Make<OndrelTriggerNode>("Trigger", Vec2(-60, -20));
    Vec2 button = trigger->GetPosition() + Vec2(60, 20);
    std::shared_ptr<SgValueNode> out = Watch(trigger->GetEngineNode()->trigger);

    // The output after one more block.
    float Output(const std::vector<MidiEvent>& events = {})
    {
        // The engine produces the value during a block, so one block runs before voice 0 of the
        // watched output is read.
        Run(events);
        return out->GetValue(0);
    }
    bool MenuHas(const std::string& item)
    {
        std::vector<std::string> items = trigger->GetMenu();
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    void Choose(const std::string& item)
    {
        // A failed ASSERT only leaves this helper, so the test is marked failed but the caller
        // keeps running.
        ASSERT_TRUE(MenuHas(item)) << item;
        trigger->PerformMenuCommand(item, editor.get());
        editor->Commit();
    }
};

} // namespace

TEST_F(TriggerNodes, AMomentaryButtonIsOnFromItsPressToTheNextRelease)
{
    EXPECT_EQ(Output(), 0);
    // A press at (3, -4) from the centre still lands on the button and switches it on at once.
    Mouse(EventType::MouseDown, button + Vec2(3, -4));
    EXPECT_TRUE(trigger->GetButton().IsOn());
    EXPECT_EQ(Output(), 1);
    // Released away from the button, even off the node: still its release.
    Mouse(EventType::MouseDrag, button + Vec2(200, 200));
    EXPECT_EQ(Output(), 1);
    Mouse(EventType::MouseUp, button + Vec2(200, 200));
    EXPECT_FALSE(trigger->GetButton().IsOn());
    EXPECT_EQ(Output(), 0);

    // The secondary button opens the node's menu and leaves the output alone.
    Mouse(EventType::MouseDown, button, RightButton);
    EXPECT_EQ(listener.Count("ShowMenu"), 1);
    EXPECT_TRUE(MenuHas("[ ] Toggle"));
    EXPECT_TRUE(MenuHas("Learn Midi Note"));
    Mouse(EventType::MouseUp, button, RightButton);
    EXPECT_EQ(Output(), 0);
    // Presses are not undo steps.
    editor->Undo();
    // The presses added no undo steps, so this undo removes the node's creation, the only step
    // there is.
    EXPECT_EQ(patch->GetNodes().size(), 0u);
}

TEST_F(TriggerNodes, AToggleFlipsOnEveryPressAndIgnoresReleases)
{
    Choose("[ ] Toggle");
    EXPECT_TRUE(trigger->GetToggle());
    EXPECT_TRUE(MenuHas("[x] Toggle"));
    // A click is a press followed by a release; in toggle mode only the press flips the output.
    Click(button);
    EXPECT_EQ(Output(), 1);
    Mouse(EventType::MouseUp, button + Vec2(100, 0));
    EXPECT_EQ(Output(), 1);
    Click(button);
    EXPECT_EQ(Output(), 0);
    EXPECT_TRUE(Archive(trigger)["toggle"].GetBool());
    // Ticking the toggle was one undo step.
    editor->Undo();
    EXPECT_FALSE(trigger->GetToggle());
    EXPECT_FALSE(trigger->GetButton().GetToggle());
}

TEST_F(TriggerNodes, TheNodeLearnsTheNextNoteOnAndFollowsThatNote)
{
    Choose("Learn Midi Note");
    EXPECT_TRUE(trigger->IsLearning());
    EXPECT_TRUE(MenuHas("Learn Midi Note"));
    // While learning, note-offs are ignored; the first note-on, here note 64, becomes the assigned
    // note in both the node and the engine.
    editor->ProcessMidi(Note(MidiEvent::NoteOff, 60));
    EXPECT_TRUE(trigger->IsLearning()) << "a note-off teaches nothing";
    editor->ProcessMidi(Note(MidiEvent::NoteOn, 64, 9));
    editor->Commit();
    EXPECT_FALSE(trigger->IsLearning());
    EXPECT_EQ(trigger->GetNote(), 64);
    EXPECT_EQ(trigger->GetEngineNode()->_note.load(), 64);
    EXPECT_TRUE(MenuHas("Unassign Note 64"));
    EXPECT_TRUE(trigger->GetButton().IsOn()) << "the learned note-on lights the button";
    EXPECT_EQ(Archive(trigger)["midiNote"].GetInt(), 64);

    // The engine follows the note by itself, on any channel.
    EXPECT_EQ(Output({Note(MidiEvent::NoteOn, 64, 3)}), 1);
    // The engine acts only on the assigned note, so a note-off for 63 leaves the output on and the
    // note-off for 64 turns it off.
    EXPECT_EQ(Output({Note(MidiEvent::NoteOff, 63)}), 1);
    EXPECT_EQ(Output({Note(MidiEvent::NoteOff, 64)}), 0);
    editor->ProcessMidi(Note(MidiEvent::NoteOff, 64));
    EXPECT_FALSE(trigger->GetButton().IsOn());

    // Unassigning sets the note to -1 and drops "midiNote" from the archive, so note 64 no longer
    // presses the button or drives the output.
    Choose("Unassign Note 64");
    EXPECT_EQ(trigger->GetNote(), -1);
    EXPECT_FALSE(Archive(trigger).HasMember("midiNote"));
    editor->ProcessMidi(Note(MidiEvent::NoteOn, 64));
    EXPECT_FALSE(trigger->GetButton().IsOn());
    EXPECT_EQ(Output({Note(MidiEvent::NoteOn, 64)}), 0);
    // Undo brings the learned note back.
    editor->Undo();
    EXPECT_EQ(trigger->GetNote(), 64);
    EXPECT_EQ(trigger->GetEngineNode()->_note.load(), 64);
}

TEST_F(TriggerNodes, UndoingALearnedNoteForgetsIt)
{
    // The learning note-on and its note-off fall into one commit, so a single undo removes the
    // learned note everywhere.
    Choose("Learn Midi Note");
    editor->ProcessMidi(Note(MidiEvent::NoteOn, 64));
    editor->ProcessMidi(Note(MidiEvent::NoteOff, 64));
    editor->Commit();
    ASSERT_EQ(trigger->GetNote(), 64);
    editor->Undo();
    EXPECT_EQ(trigger->GetNote(), -1);
    EXPECT_EQ(trigger->GetEngineNode()->_note.load(), -1);
    EXPECT_TRUE(MenuHas("Learn Midi Note"));
    EXPECT_FALSE(Archive(trigger).HasMember("midiNote"));
    editor->ProcessMidi(Note(MidiEvent::NoteOn, 64));
    EXPECT_FALSE(trigger->GetButton().IsOn());
    EXPECT_EQ(Output({Note(MidiEvent::NoteOn, 64)}), 0);
}

TEST_F(TriggerNodes, ANoteHeldTriggerSurvivesAnUnrelatedMouseRelease)
{
    Load(trigger, R"({"midiNote": 64})");
    editor->ProcessMidi(Note(MidiEvent::NoteOn, 64));
    EXPECT_EQ(Output({Note(MidiEvent::NoteOn, 64)}), 1);
    // A click on empty canvas, far from every node.
    Click(Vec2(200, 200));
    EXPECT_TRUE(trigger->GetButton().IsOn());
    EXPECT_EQ(Output(), 1);
    // A press of the button itself is released by the mouse, as always.
    Click(button);
    EXPECT_EQ(Output(), 0);
}

TEST_F(TriggerNodes, StoredFlagsCountOnlyWhenTheyAreJsonTrue)
{
    struct Case {
        const char* json;
        bool toggle, state;
        int note;
    } cases[] = {
        {R"({"toggle": true, "state": true, "midiNote": 61})", true, true, 61},
        {R"({"toggle": 1, "state": 1})", false, false, -1}, // no "midiNote": none assigned
        {R"({"toggle": "true", "state": "true", "midiNote": 200})", false, false, 200},
        {R"({"state": true, "midiNote": "60"})", false, true, 200},
        {R"({"toggle": true, "midiNote": 3.5})", true, true, 200},
    };
    // The rows load one after another into the same node: a missing "midiNote" gives -1, while a
    // "60" string or 3.5 is skipped and keeps the 200 from the row before; 1 and "true" are not
    // read as true.
    for (const Case& c : cases) {
        Load(trigger, c.json);
        EXPECT_EQ(trigger->GetToggle(), c.toggle) << c.json;
        EXPECT_EQ(trigger->GetButton().GetToggle(), c.toggle) << c.json;
        EXPECT_EQ(trigger->GetButton().IsOn(), c.state) << c.json;
        EXPECT_EQ(Output(), c.state ? 1 : 0) << c.json;
        EXPECT_EQ(trigger->GetNote(), c.note) << c.json;
        EXPECT_EQ(trigger->GetEngineNode()->_note.load(), c.note) << c.json;
    }
    // The node is saved after the last row, so the archive holds toggle and state as JSON booleans
    // and the note as the integer 200.
    rapidjson::Document saved = Archive(trigger);
    EXPECT_TRUE(saved["toggle"].GetBool());
    EXPECT_TRUE(saved["state"].GetBool());
    EXPECT_EQ(saved["midiNote"].GetInt(), 200);
}

TEST_F(TriggerNodes, AnExposedButtonIsPressedAndReleasedOnTheFace)
{
    auto* face = Make<OndrelPatchNode>("Patch", Vec2(200, 100));
    auto* inner = Make<OndrelTriggerNode>("Trigger", Vec2(0, 0), &face->GetSubPatch());
    inner->Expose(Vec2(30, 30));
    auto innerOut = Watch(inner->GetEngineNode()->trigger);
    // The face widget sits at the face's position plus the exposed offset (30, 30); a press there
    // drives the inner engine, and a release away from it at (90, 90) still ends that press.
    Mouse(EventType::MouseDown, face->GetPosition() + Vec2(30, 30));
    Run();
    EXPECT_EQ(innerOut->GetValue(0), 1);
    Mouse(EventType::MouseUp, face->GetPosition() + Vec2(90, 90));
    Run();
    EXPECT_EQ(innerOut->GetValue(0), 0);
}
