// The "Osc" kind: the wave button steps the wave in node, engine and button alike,
// one undo step per press, and the stored wave loads only when it names a wave.

#include "KindFixture.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "audio2/SgOscillatorNodes.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/nodes/OndrelOscNode.h"

namespace {

// The node is made and committed as its own undo step at (-100, -50).
struct OscNodes : KindFixture {
    OndrelOscNode* osc = Make<OndrelOscNode>("Osc", Vec2(-100, -50));
    // The middle of the wave button, in the patch.
    Vec2 button = osc->GetPosition() + Vec2(70 + 25, 50 + 15);

    // The node, its engine node and its button must agree on the wave.
    void ExpectWave(int wave, const char* when)
    {
        EXPECT_EQ(osc->GetWave(), wave) << when;
        EXPECT_EQ(osc->GetEngineNode()->_wave, wave) << when;
        EXPECT_EQ(osc->GetWaveButton().GetWave(), wave) << when;
    }
};

} // namespace

TEST_F(OscNodes, FourPressesCycleBackToSineWithOneUndoStepEach)
{
    ExpectWave(0, "new");
    EXPECT_EQ(Archive(osc)["wave"].GetInt(), 0);
    for (int press = 1; press <= 4; ++press) {
        // Each press must cause exactly one compile, counted after Update.
        uint64_t compiles = editor->GetEnginePatch()->GetCompileCount();
        // Either mouse button steps the wave; neither opens the node's menu.
        Click(button, press == 2 ? RightButton : LeftButton);
        // Presses 1 to 4 give waves 1, 2, 3 and then 0; press 2 uses the right button.
        ExpectWave(press % 4, "after a press");
        editor->Update();
        EXPECT_EQ(editor->GetEnginePatch()->GetCompileCount(), compiles + 1) << press;
    }
    // The listener saw no menu, even for the right-button press.
    EXPECT_EQ(listener.Count("ShowMenu"), 0);
    // Each undo takes back one press: 3, 2, 1, 0.
    for (int wave : {3, 2, 1, 0}) {
        ASSERT_TRUE(editor->CanUndo());
        editor->Undo();
        ExpectWave(wave, "after an undo");
    }
    // The four presses were the only steps since the node was made.
    editor->Undo();
    // A fifth undo removes the node itself, so no other step came between.
    EXPECT_EQ(patch->GetNodes().size(), 0u);
}

TEST_F(OscNodes, PressesOnOrBeyondTheButtonsEdgeAreNotTheButtons)
{
    // The button's lower left corner is at (70, 50) of the node and its middle at (+25, +15), so
    // it is 50 by 30. The points tried are that corner, the far corner, 0.5 below the lower edge
    // and 0.5 past the right edge.
    Vec2 corner = osc->GetPosition() + Vec2(70, 50);
    for (Vec2 at : {corner, corner + Vec2(50, 30), corner + Vec2(25, -0.5f), corner + Vec2(50.5f, 15)}) {
        Event event;
        event.type = EventType::MouseDown;
        event.button = LeftButton;
        // The button is given positions in the node's frame, not the patch's.
        event.position = at - osc->GetPosition();
        // False means the button did not take the press.
        EXPECT_FALSE(osc->GetWaveButton().ProcessEvent(event));
    }
    ExpectWave(0, "after presses beside the button");
}

TEST_F(OscNodes, OnlyAStoredWaveFromZeroToThreeLoads)
{
    Load(osc, R"({"wave": 3})");
    ExpectWave(3, "wave 3");
    // Update compiles, and wave 3 reaches the engine node as Saw.
    editor->Update();
    EXPECT_EQ(osc->GetEngineNode()->_wave, SgAnalogOscNode::Saw);
    // Out of range, fractional, string, null and array values all leave the loaded 3 in place.
    for (const char* stored : {R"({"wave": 4})", R"({"wave": -1})", R"({"wave": 2.5})", R"({"wave": "x"})",
                               R"({"wave": null})", R"({"wave": [1]})"}) {
        Load(osc, stored);
        ExpectWave(3, stored);
    }
    // The archive still holds 3 after the rejected loads.
    EXPECT_EQ(Archive(osc)["wave"].GetInt(), 3);
}

TEST_F(OscNodes, PortsAreNumberedByTheFaceNotByTheirOrderOfMaking)
{
    std::vector<OndrelInput*> inputs = osc->GetInputs();
    ASSERT_EQ(inputs.size(), 4u);
    const char* names[] = {"pitch", "amplitude", "sync", "shape"};
    SgNode::Input* ports[] = {&osc->GetEngineNode()->pitch, &osc->GetEngineNode()->amplitude,
                              &osc->GetEngineNode()->sync, &osc->GetEngineNode()->shape};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inputs[i]->GetName(), names[i]);
        // Each input is backed by the engine port of the same name, in the same index order.
        EXPECT_EQ(inputs[i]->GetEnginePort(), ports[i]) << names[i];
    }
    // A document's wire into input 2 lands on "sync".
    const std::string from = Format("%", NewUUID()), to = Format("%", NewUUID());
    // Two Osc nodes with fresh ids, wired from output 0 of the first to input 2 of the second.
    std::string doc = Format(R"({"patch": {"nodes": [{"type": "Osc", "id": "%"}, {"type": "Osc", "id": "%"}],)"
                             R"( "wires": [{"from": "%", "output": 0, "to": "%", "input": 2}]}})",
                             from, to, from, to);
    ASSERT_TRUE(editor->Load(doc.data(), doc.size()));
    OndrelNode* source = editor->FindNode(UUIDFromString(from));
    OndrelNode* target = editor->FindNode(UUIDFromString(to));
    ASSERT_TRUE(source && target);
    EXPECT_EQ(target->FindInput("sync")->GetConnection(), source->GetOutputs()[0]);
    EXPECT_EQ(target->GetInputs()[2]->GetName(), "sync");
}

TEST_F(OscNodes, ThePressOnAnExposedButtonStepsTheWaveToo)
{
    auto* face = Make<OndrelPatchNode>("Patch", Vec2(200, 100));
    auto* inner = Make<OndrelOscNode>("Osc", Vec2(0, 0), &face->GetSubPatch());
    inner->Expose(Vec2(10, 20));
    editor->Commit();
    // The face shows exactly the inner node's exposable widget, and nothing else.
    ASSERT_EQ(face->GetWidgets(), std::vector<OndrelWidget*>{inner->GetExposableWidget()});
    // The button's lower left corner is shown at (10, 20) of the face.
    Click(face->GetPosition() + Vec2(10 + 25, 20 + 15));
    // A click on the face steps the inner node's wave and its engine node alike.
    EXPECT_EQ(inner->GetWave(), 1);
    EXPECT_EQ(inner->GetEngineNode()->_wave, 1);
    // The undo restores both the inner node's wave and its button.
    editor->Undo();
    EXPECT_EQ(inner->GetWave(), 0);
    EXPECT_EQ(inner->GetWaveButton().GetWave(), 0);
}
