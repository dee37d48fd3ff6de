// The "Keyboard" kind and its menus: the mode menu cycles and recompiles, the channel
// menu picks the MIDI channel the engine takes, and stored settings load only when
// they are what the menus know.

#include "KindFixture.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/OndrelKeyboardNode.h"

namespace {

struct KeyboardNodes : KindFixture {
    OndrelKeyboardNode* keyboard = Make<OndrelKeyboardNode>("Keyboard", Vec2(-50, -30));
    Vec2 modeMenu = keyboard->GetPosition() + Vec2(10 + 32, 10 + 10);
    Vec2 channelMenu = keyboard->GetPosition() + Vec2(10 + 32, 40 + 10);

    int EngineMode() { return keyboard->GetEngineNode()->_mode.load(); }
    int EngineChannel() { return keyboard->GetEngineNode()->_channel.load(); }
};

} // namespace

TEST_F(KeyboardNodes, TheModeMenuCyclesThroughTheVoiceModesAndRecompiles)
{
    EXPECT_EQ(keyboard->GetModeMenu().GetSelectedText(), "Legato");
    EXPECT_EQ(EngineMode(), 0);
    const char* modes[] = {"Poly (2)", "Poly (4)", "Poly (8)", "Poly (16)", "Legato"};
    const int voices[] = {2, 4, 8, 16, 1};
    for (int press = 0; press < 5; ++press) {
        uint64_t compiles = editor->GetEnginePatch()->GetCompileCount();
        // Either mouse button moves the menu on; neither opens the node's menu.
        Click(modeMenu, press == 1 ? RightButton : LeftButton);
        EXPECT_EQ(keyboard->GetModeText(), modes[press]);
        EXPECT_EQ(EngineMode(), (press + 1) % 5);
        EXPECT_EQ(keyboard->GetEngineNode()->GetVoiceCount(), voices[press]);
        editor->Update();
        EXPECT_EQ(editor->GetEnginePatch()->GetCompileCount(), compiles + 1) << modes[press];
    }
    EXPECT_EQ(listener.Count("ShowMenu"), 0);
    // One undo step per press, each back to the mode before it.
    editor->Undo();
    EXPECT_EQ(keyboard->GetModeMenu().GetSelectedText(), "Poly (16)");
    EXPECT_EQ(EngineMode(), 4);
    EXPECT_EQ(Archive(keyboard)["mode"].GetString(), std::string("Poly (16)"));
}

TEST_F(KeyboardNodes, ChannelSixteenIsSavedAsFifteenAndTakesOnlyMidiChannelSixteen)
{
    EXPECT_FALSE(Archive(keyboard).HasMember("channel")); // "Omni"
    editor->Update();
    uint64_t compiles = editor->GetEnginePatch()->GetCompileCount();
    for (int press = 0; press < 16; ++press)
        Click(channelMenu);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "16");
    EXPECT_EQ(keyboard->GetChannel(), 15);
    EXPECT_EQ(EngineChannel(), 16);
    EXPECT_EQ(Archive(keyboard)["channel"].GetInt(), 15);
    editor->Update();
    EXPECT_EQ(editor->GetEnginePatch()->GetCompileCount(), compiles); // the channel needs none

    auto gate = Watch(keyboard->GetEngineNode()->gate);
    Run({Note(MidiEvent::NoteOn, 60, 15)});
    EXPECT_EQ(gate->GetValue(0), 0) << "channel 15 is not taken";
    Run({Note(MidiEvent::NoteOn, 60, 16, 0.75)});
    EXPECT_FLOAT_EQ(gate->GetValue(0), 0.75f) << "channel 16 is";

    // Back round to "Omni": no key again.
    Click(channelMenu);
    EXPECT_EQ(EngineChannel(), -1);
    EXPECT_FALSE(Archive(keyboard).HasMember("channel"));
}

TEST_F(KeyboardNodes, StoredSettingsLoadOnlyWhereTheMenusKnowThem)
{
    Load(keyboard, R"j({"mode": "Poly (8)", "channel": 3})j");
    EXPECT_EQ(EngineMode(), 3);
    EXPECT_EQ(keyboard->GetEngineNode()->GetVoiceCount(), 8);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "4");
    EXPECT_EQ(EngineChannel(), 4);

    // Wrong types change nothing at all.
    Load(keyboard, R"({"mode": 3, "channel": "2"})");
    Load(keyboard, R"({"mode": ["Legato"], "channel": 2.5})");
    EXPECT_EQ(Archive(keyboard)["mode"].GetString(), std::string("Poly (8)"));
    EXPECT_EQ(Archive(keyboard)["channel"].GetInt(), 3);
    EXPECT_EQ(EngineMode(), 3);
    EXPECT_EQ(EngineChannel(), 4);

    // A mode matching no item (letter case counts) and a channel beyond the menu are kept
    // and saved back; menus and engine take the first items, as on a new node.
    Load(keyboard, R"j({"mode": "poly (2)", "channel": 40})j");
    EXPECT_EQ(keyboard->GetModeMenu().GetSelectedText(), "Legato");
    EXPECT_EQ(EngineMode(), 0);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "Omni");
    EXPECT_EQ(EngineChannel(), -1);
    EXPECT_EQ(Archive(keyboard)["mode"].GetString(), std::string("poly (2)"));
    EXPECT_EQ(Archive(keyboard)["channel"].GetInt(), 40);

    Load(keyboard, R"({"channel": 3})");
    Load(keyboard, R"({"channel": -1, "mode": "Legato"})");
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "Omni");
    EXPECT_EQ(EngineChannel(), -1);
    EXPECT_EQ(EngineMode(), 0);
    EXPECT_FALSE(Archive(keyboard).HasMember("channel"));
    // No "channel" at all is "Omni" too.
    Load(keyboard, R"({"channel": 3})");
    Load(keyboard, R"({"mode": "Legato"})");
    EXPECT_EQ(keyboard->GetChannel(), -1);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "Omni");
    EXPECT_EQ(EngineChannel(), -1);
}

TEST_F(KeyboardNodes, UndoingAMenuPressRestoresMenuAndEngineAsTheyWere)
{
    // Freshly opened from a saved document.
    keyboard = Reopened(*editor, *keyboard);
    ASSERT_NE(keyboard, nullptr);

    // "Omni" is saved as no key: undo brings it back all the same.
    Click(channelMenu);
    EXPECT_EQ(EngineChannel(), 1);
    editor->Undo();
    EXPECT_FALSE(editor->HasChanged());
    EXPECT_EQ(keyboard->GetChannel(), -1);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "Omni");
    EXPECT_EQ(EngineChannel(), -1);
    EXPECT_FALSE(Archive(keyboard).HasMember("channel"));
    auto gate = Watch(keyboard->GetEngineNode()->gate);
    Run({Note(MidiEvent::NoteOn, 60, 5)});
    EXPECT_EQ(gate->GetValue(0), 1) << "every channel is taken again";

    // Settings the menus lack: undo puts menus and engine back on the items they showed.
    Load(keyboard, R"j({"mode": "Poly (3)", "channel": 40})j");
    Click(modeMenu);
    Click(channelMenu);
    EXPECT_EQ(EngineMode(), 1);
    EXPECT_EQ(EngineChannel(), 1);
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(keyboard->GetModeMenu().GetSelectedText(), "Legato");
    EXPECT_EQ(EngineMode(), 0);
    EXPECT_EQ(keyboard->GetEngineNode()->GetVoiceCount(), 1);
    EXPECT_EQ(keyboard->GetChannelMenu().GetSelectedText(), "Omni");
    EXPECT_EQ(EngineChannel(), -1);
    EXPECT_EQ(Archive(keyboard)["mode"].GetString(), std::string("Poly (3)"));
    EXPECT_EQ(Archive(keyboard)["channel"].GetInt(), 40);
}

TEST_F(KeyboardNodes, PolyModeGivesEachHeldNoteAVoiceAtItsPitch)
{
    Load(keyboard, R"j({"mode": "Poly (2)"})j");
    auto pitch = Watch(keyboard->GetEngineNode()->pitch);
    auto gate = Watch(keyboard->GetEngineNode()->gate);
    Run({Note(MidiEvent::NoteOn, 69), Note(MidiEvent::NoteOn, 57)});
    EXPECT_FLOAT_EQ(pitch->GetValue(0), 440);
    EXPECT_FLOAT_EQ(pitch->GetValue(1), 220);
    EXPECT_EQ(gate->GetValue(0), 1);
    EXPECT_EQ(gate->GetValue(1), 1);
    Run({Note(MidiEvent::NoteOff, 69)});
    EXPECT_EQ(gate->GetValue(0), 0);
    EXPECT_EQ(gate->GetValue(1), 1);
}
