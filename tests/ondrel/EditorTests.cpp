// The controller: wheel zoom, zoom limits, the pan gesture, the edge zoom during
// drags, controller bursts on a driven clock, and undo of steps still pending.

#include "ModelFixture.h"

#include <cmath>
#include <limits>

using namespace ModelKinds;

namespace {

class TestClock : public EditorClock {
public:
    double Seconds() override { return now; }
    double now = 100;
};

} // namespace

using Editors = ModelFixture;

TEST_F(Editors, WheelZoomsAboutThePointerWithoutAnUndoStep)
{
    Make<OneNode>("TestOne");
    Make<OneNode>("TestOne", Vec2(1000, 1000));
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    int changes = listener.changes;
    Vec2 at(300, 200); // component coordinates
    Vec2 under = editor->ViewToPatch(at);
    Event wheel = Pointer(EventType::MouseWheel, at);
    wheel.wheelRotation = 5;
    editor->ProcessEvent(wheel);
    EXPECT_FLOAT_EQ(editor->GetZoom(), 1.5f);
    EXPECT_NEAR(editor->ViewToPatch(at).x, under.x, 1e-4);
    EXPECT_NEAR(editor->ViewToPatch(at).y, under.y, 1e-4);
    wheel.wheelRotation = -5;
    editor->ProcessEvent(wheel);
    editor->ProcessEvent(wheel);
    EXPECT_FLOAT_EQ(editor->GetZoom(), 1 / 1.5f);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index);
    EXPECT_EQ(listener.changes, changes);
}

TEST_F(Editors, ZoomStaysWithinItsLimitsAndFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // An empty patch sets no lower limit, but zoom never reaches 0.
    for (float request : {0.0f, -3.0f, 1e-30f, -inf}) {
        editor->SetZoom(request);
        EXPECT_GT(editor->GetZoom(), 0) << request;
        EXPECT_LE(editor->GetZoom(), 1e-3f) << request;
    }
    editor->SetZoom(inf);
    EXPECT_EQ(editor->GetZoom(), 4);
    editor->SetZoom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(editor->GetZoom(), 4);

    // One node: at the smallest zoom its diagonal is a quarter of the view's.
    auto* node = Make<OneNode>("TestOne", Vec2(10, 20));
    Vec2 size = node->GetBounds().GetSize();
    editor->SetZoom(0);
    EXPECT_FLOAT_EQ(editor->GetZoom(), 512 * std::sqrt(2.0f) / (4 * size.GetLength()));
    editor->SetZoom(10);
    EXPECT_EQ(editor->GetZoom(), 4);
    // Fitting fills 90 % of the tighter side, beyond the limit of 4.
    editor->SetSize(800, 600);
    editor->ZoomToFit();
    EXPECT_FLOAT_EQ(editor->GetZoom(), 0.9f * std::min(800 / size.x, 600 / size.y));
    EXPECT_GT(editor->GetZoom(), 4);
    EXPECT_EQ(editor->GetPan(), -(Vec2(10, 20) + size * 0.5f));
}

TEST_F(Editors, AltClickClearsTheSelectionAndAltDragPans)
{
    auto* node = Make<OneNode>("TestOne", Vec2(-50, -50));
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    patch->Select(node);
    Vec2 centre(256, 256);
    editor->ProcessEvent(Pointer(EventType::MouseDown, centre, LeftButton, AltModifier));
    EXPECT_TRUE(editor->IsPanning());
    editor->ProcessEvent(Pointer(EventType::MouseDrag, centre + Vec2(40, 30)));
    editor->ProcessEvent(Pointer(EventType::MouseUp, centre + Vec2(40, 30)));
    EXPECT_FALSE(editor->IsPanning());
    EXPECT_EQ(editor->GetPan(), Vec2(40, 30));
    EXPECT_TRUE(patch->IsSelected(node));

    editor->ProcessEvent(Pointer(EventType::MouseDown, centre, MiddleButton));
    editor->ProcessEvent(Pointer(EventType::MouseUp, centre + Vec2(3, 4)));
    EXPECT_FALSE(patch->IsSelected(node));
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index);
}

TEST_F(Editors, TheViewEdgeZoomsOutDuringADragAndBackInsideIt)
{
    auto* node = Make<OneNode>("TestOne");
    Make<OneNode>("TestOne", Vec2(1000, 1000));
    // A drag holds the pointer, so events go to the dragged widget.
    editor->SetEventTarget(node);
    editor->SetAutoZoom(true);
    editor->ProcessEvent(Pointer(EventType::MouseDrag, Vec2(510, 256))); // near the right edge
    editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), 0.99f);
    editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), 0.99f * 0.99f);
    editor->ProcessEvent(Pointer(EventType::MouseDrag, Vec2(256, 256)));
    editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), float(double(0.99f * 0.99f) / 0.99));
    editor->Update();
    editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), 1);

    editor->ProcessEvent(Pointer(EventType::MouseDrag, Vec2(0, 0)));
    for (int i = 0; i < 1000; ++i)
        editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), editor->MinZoom());

}

// A press held still is no drag, even at the edge: the view stays and nothing moves or is
// recorded, however many frames pass. The first motion starts the edge zoom.
TEST_F(Editors, APressHeldStillAtTheViewEdgeNeitherZoomsNorMoves)
{
    auto* node = Make<OneNode>("TestOne", Vec2(230, 0));
    Make<OneNode>("TestOne", Vec2(1000, 1000)); // room to zoom out
    editor->Commit();
    const size_t index = editor->GetUndoStack().GetIndex();
    const Vec2 press(240, 10); // 16 units from the right edge
    editor->ProcessEvent(Mouse(EventType::MouseDown, press));
    ASSERT_EQ(editor->GetEventTarget(), node);
    for (int i = 0; i < 30; ++i)
        editor->Update();
    EXPECT_EQ(editor->GetZoom(), 1);
    EXPECT_EQ(node->GetPosition(), Vec2(230, 0));
    editor->ProcessEvent(Mouse(EventType::MouseUp, press));
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index);

    editor->ProcessEvent(Mouse(EventType::MouseDown, press));
    editor->ProcessEvent(Mouse(EventType::MouseDrag, press + Vec2(1, 0)));
    editor->Update();
    EXPECT_FLOAT_EQ(editor->GetZoom(), 0.99f);
    editor->ProcessEvent(Mouse(EventType::MouseUp, press + Vec2(1, 0)));
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
}

TEST_F(Editors, AControllerBurstEndsAfterMoreThanOneSecondOfSilenceAsOneStep)
{
    auto clock = std::make_shared<TestClock>();
    editor->SetClock(clock);
    auto* node = Make<KnobNode>("TestKnob");
    node->knob.SetCC(7);
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    MidiEvent cc;
    cc.type = MidiEvent::CC;
    cc.number = 7;
    cc.value = 32;
    editor->ProcessMidi(cc);
    clock->now += 0.9;
    editor->Update();
    cc.value = 96;
    editor->ProcessMidi(cc);
    clock->now += 0.9;
    editor->Update();
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index); // 0.9 s apart: one burst
    clock->now += 0.2;
    editor->Update();
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    EXPECT_EQ(node->knob.GetStoredValue(), 0.75f);
    editor->Undo();
    EXPECT_EQ(node->knob.GetStoredValue(), 0.5f); // the value before the burst
}

TEST_F(Editors, UndoCommitsAPendingStepFirstSoRedoKeepsIt)
{
    auto* node = Make<OneNode>("TestOne", Vec2(0, 0));
    editor->Commit();
    // A menu or text edit waits for the next pointer event to be committed.
    node->SetPosition(Vec2(30, 40));
    editor->Undo();
    EXPECT_EQ(node->GetPosition(), Vec2(0, 0));
    EXPECT_TRUE(editor->CanRedo());
    editor->Redo();
    EXPECT_EQ(node->GetPosition(), Vec2(30, 40));
    editor->Undo();
    editor->Undo();
    EXPECT_TRUE(patch->IsEmpty());
}
