// A widget shown in another frame: events, hits, bounds and drawing move by the offset
// between the two frames, also after the widget moved in its own node.

#include "NodeFixture.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "RecordingContext.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/widgets/OndrelExposeWidget.h"

namespace {

// Keeps the last event it saw, and draws its box.
class Probe : public OndrelWidget {
public:
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override
    {
        seen = event;
        return true;
    }
    void DrawUnderlay(DrawContext& vg) override { Rect(vg); }
    void Draw(DrawContext& vg, const DrawInfo&) override { Rect(vg); }
    void DrawOverlay(DrawContext& vg) override { Rect(vg); }
    void Animate() override { ++animated; }
    Box GetBounds() override { return Box(_position, _position + Vec2(10, 5)); }

    Event seen;
    int animated = 0;

private:
    void Rect(DrawContext& vg)
    {
        vg.BeginPath();
        vg.Rect(_position.x, _position.y, 10, 5);
        vg.Fill();
    }
    Vec2 _position;
};

// A node with a knob it can expose, and nothing else.
class KnobHolder : public OndrelNode {
public:
    KnobHolder(OndrelPatch* patch, UUID id) : OndrelNode(patch, id) {}
    std::string GetType() override { return "TestExposedKnob"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&knob}; }
    OndrelWidget* GetExposableWidget() override { return &exposed; }
    bool CanExpose() override { return true; }

    OndrelKnob knob{this, "a", Vec2(30, 50)};
    OndrelExposeWidget exposed{&knob};
};
OndrelNodeRegistration<KnobHolder> knobHolder("TestExposedKnob");

} // namespace

TEST(ExposeWidget, MovesEventsHitsBoundsAndDrawingByTheOffsetOfTheTwoFrames)
{
    Probe probe;
    OndrelExposeWidget shown(&probe);
    EXPECT_EQ(shown.GetPosition(), Vec2(0, 0));
    probe.SetPosition(Vec2(30, 40));
    shown.SetPosition(Vec2(100, 10));

    // Twice: the offset follows the wrapped widget when it moves in its own node.
    for (Vec2 own : {Vec2(30, 40), Vec2(-5, 7)}) {
        probe.SetPosition(own);
        const Vec2 offset = Vec2(100, 10) - own;
        EXPECT_EQ(shown.GetOffset(), offset);

        Event event;
        event.type = EventType::MouseDown;
        event.position = Vec2(103, 12);
        event.origin = Vec2(500, 600); // the host node's position in the patch
        EXPECT_TRUE(shown.ProcessEvent(event));
        EXPECT_EQ(probe.seen.position, Vec2(103, 12) - offset);
        EXPECT_EQ(probe.seen.origin, Vec2(500, 600) + offset);
        EXPECT_EQ(probe.seen.GetPatchPosition(), event.GetPatchPosition()); // the same patch point
        EXPECT_EQ(event.position, Vec2(103, 12));                           // untouched
        EXPECT_EQ(event.origin, Vec2(500, 600));

        EXPECT_EQ(shown.GetBounds(), Box(Vec2(100, 10), Vec2(110, 15)));
        EXPECT_TRUE(shown.Contains(Vec2(101, 11)));
        EXPECT_FALSE(shown.Contains(own + Vec2(1, 1))); // the widget's own frame is not the host's

        RecordingContext vg;
        vg.Begin();
        shown.DrawUnderlay(vg);
        shown.Draw(vg, {});
        shown.DrawOverlay(vg);
        ASSERT_EQ(vg.fills.size(), 3u);
        for (const auto& fill : vg.fills)
            EXPECT_EQ(fill.box, Box(Vec2(100, 10), Vec2(110, 15)));
        // Each pass leaves the drawing state as it found it.
        EXPECT_EQ(vg.GetTransform().e, 0);
        EXPECT_EQ(vg.GetTransform().f, 0);
    }
    shown.Animate();
    EXPECT_EQ(probe.animated, 1);
    EXPECT_EQ(shown.AsInput(), nullptr);
}

TEST(ExposeWidget, EmptyBoundsStayEmpty)
{
    struct Empty : Probe {
        Box GetBounds() override { return Box(); }
    } empty;
    OndrelExposeWidget shown(&empty);
    shown.SetPosition(Vec2(50, 50));
    EXPECT_TRUE(shown.GetBounds().IsEmpty());
    EXPECT_FALSE(shown.Contains(Vec2(50, 50)));
}

using ExposedKnob = NodeFixture;

TEST_F(ExposedKnob, IsNoPortOfTheFaceAndIgnoresThePointerWhileWired)
{
    auto* face = Make<OndrelPatchNode>("Patch");
    auto* inner = Make<KnobHolder>("TestExposedKnob", Vec2(0, 0), &face->GetSubPatch());
    auto* noise = Make("Noise", Vec2(-200, 0), &face->GetSubPatch());
    inner->Expose(Vec2(60, 20));
    ASSERT_EQ(face->GetWidgets(), std::vector<OndrelWidget*>{&inner->exposed});
    EXPECT_EQ(inner->exposed.GetPosition(), Vec2(60, 20));
    // The knob is an input of its own node, never of the face it is shown on.
    EXPECT_TRUE(face->GetInputs().empty());
    EXPECT_TRUE(face->GetOutputs().empty());
    EXPECT_EQ(inner->GetInputs().size(), 1u);

    auto pressAt = [&](Vec2 at) {
        Event press;
        press.type = EventType::MouseDown;
        press.button = LeftButton;
        press.position = at;
        return inner->exposed.ProcessEvent(press);
    };
    EXPECT_TRUE(pressAt(Vec2(65, 20)));
    EXPECT_TRUE(inner->knob.IsDragging());
    inner->knob.StopDragging();

    inner->knob.Connect(noise->GetOutputs()[0], false);
    EXPECT_FALSE(pressAt(Vec2(65, 20)));
    EXPECT_FALSE(inner->knob.IsDragging());
}
