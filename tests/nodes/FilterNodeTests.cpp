// The "Filter" kind: the handle's logarithmic scale and its clamps, drags that set
// cutoff and resonance as one undo step, and what a document stores.

#include "CurveFixture.h"
#include "NodeFixture.h"
#include "audio2/SgConstantNode.h"
#include "ondrel/nodes/OndrelFilterNode.h"
#include "ondrel/nodes/OndrelPatchNode.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

// The scale, computed apart from the widget: 128 units of ln(f) / ln(18000), 20 to the left.
double XOf(double f) { return 128 * std::log(f) / std::log(18000.0) - 20; }

Event Press(Vec2 position)
{
    Event event;
    event.type = EventType::MouseDown;
    event.button = LeftButton;
    event.position = position;
    return event;
}

} // namespace

struct FilterNodes : CurveFixture {
    OndrelFilterNode* filter = Make<OndrelFilterNode>("Filter");
    OndrelFilterWidget& widget = filter->GetFilterWidget();

    FilterNodes() { editor->Commit(); }

    // The handle in patch coordinates.
    Vec2 Handle()
    {
        OndrelFilterWidget& shown = filter->GetFilterWidget();
        return filter->GetPosition() + shown.GetPosition() + shown.GetHandlePosition();
    }
};

TEST_F(FilterNodes, ANewNodeStoresItsDefaultsAndItsHandleFollowsTheGlidingConstant)
{
    rapidjson::Document archive = ArchiveOf(filter);
    EXPECT_EQ(archive["f"].GetDouble(), 10000);
    EXPECT_EQ(archive["res"].GetDouble(), 0);
    EXPECT_EQ(filter->GetWidth(), 208);
    EXPECT_EQ(filter->GetHeight(), 116);
    EXPECT_FALSE(filter->HasTitle());
    std::vector<std::string> inputs;
    for (OndrelInput* input : filter->GetInputs())
        inputs.push_back(input->GetName() + "/" + input->GetLabel());
    EXPECT_EQ(inputs, (std::vector<std::string>{"in/in", "frequency/Hz", "resonance/res"}));

    // Before the engine ran, the frequency constant still holds the 0 it was made with: the
    // handle shows the stored cutoff.
    EXPECT_NEAR(widget.GetHandlePosition().x, XOf(10000), 1e-4);
    EXPECT_NEAR(widget.GetHandlePosition().x, 100.3, 0.05);
    Hear(filter);
    for (int i = 0; i < 4; ++i)
        Process(2 * SgConstantNode::GlideFrames / 4);
    EXPECT_NEAR(widget.GetHandlePosition().x, XOf(10000), 1e-4);
    EXPECT_NEAR(widget.GetHandlePosition().x, 100.3, 0.05);
    EXPECT_EQ(widget.GetHandlePosition().y, 48);
}

TEST_F(FilterNodes, TheScaleMapsAndClampsBothWays)
{
    OndrelFilterWidget w;
    struct Case {
        float frequency;
        double x;
    } cases[] = {{20, XOf(20)}, {18000, 108}, {10000, XOf(10000)}, {5, XOf(20)}, {50000, 108}, {NAN, XOf(20)}};
    for (const Case& c : cases) {
        w.SetFrequency(c.frequency);
        EXPECT_NEAR(w.FrequencyToX(), c.x, 1e-4) << c.frequency;
    }
    w.SetFrequencyFromX(108);
    EXPECT_NEAR(w.GetFrequency(), 18000, 0.05);
    w.SetFrequencyFromX(float(XOf(440)));
    EXPECT_NEAR(w.GetFrequency(), 440, 1e-3);
    w.SetFrequencyFromX(1000);
    EXPECT_EQ(w.GetFrequency(), 18000);
    w.SetFrequencyFromX(-1000);
    EXPECT_EQ(w.GetFrequency(), 20);

    // Resonance 0 is the middle line, 1 the top edge; beyond clamps.
    for (auto [r, y] : {std::pair{0.0f, 48.0f}, {1.0f, 96.0f}, {0.5f, 72.0f}, {-2.0f, 48.0f}, {7.0f, 96.0f}}) {
        w.SetResonance(r);
        EXPECT_EQ(w.GetHandlePosition().y, y) << r;
    }

    // A press strictly within 15 of the handle starts a drag.
    w.SetResonance(0);
    Vec2 handle = w.GetHandlePosition();
    Event atFifteen = Press(handle + Vec2(0, 15)), justInside = Press(handle + Vec2(0, 14.9f));
    EXPECT_FALSE(w.ProcessEvent(atFifteen));
    EXPECT_TRUE(w.ProcessEvent(justInside));
}

TEST_F(FilterNodes, ADragBeforeTheEngineRanStartsFromTheStoredCutoff)
{
    // No sink downstream: the engine never runs the node, and the handle shows the stored
    // cutoff.
    ASSERT_NEAR(widget.GetHandlePosition().x, XOf(10000), 1e-4);
    Vec2 handle = Handle();
    Drag(handle, handle + Vec2(0, 40));
    EXPECT_FLOAT_EQ(filter->GetResonance(), 0.4f);
    EXPECT_FLOAT_EQ(filter->GetFrequency(), 10000);
    EXPECT_FLOAT_EQ(float(ArchiveOf(filter)["f"].GetDouble()), 10000);

    // Once the engine has run what the input reads, a drag starts where the handle stands:
    // here a wired signal of 1, shown at the 20 Hz end.
    auto* one = Make<ModelKinds::OneNode>("TestOne", Vec2(-300, 0));
    filter->FindInput("frequency")->Connect(one->GetOutputs()[0], false);
    Hear(filter);
    Process(256);
    ASSERT_NEAR(widget.GetHandlePosition().x, XOf(20), 1e-4);
    handle = Handle();
    Drag(handle, handle + Vec2(float(XOf(440) - XOf(20)), 0));
    EXPECT_NEAR(filter->GetFrequency(), 440, 0.01);
}

// With no audio device, or in a host that has not started the plug-in, the editor compiles
// but no block runs: the constant still holds the 0 it was made with, and the handle shows,
// and a drag starts from, the stored cutoff until a block has run.
TEST_F(FilterNodes, ADragAfterACompileWithNoBlockRunStartsFromTheStoredCutoff)
{
    Hear(filter);
    const std::pair<const char*, std::function<void()>> compiles[] = {
        {"compiled", [&] { editor->Update(); }},
        {"adopted by a block of no frames", [&] { Process(0); }},
    };
    float resonance = 0;
    for (const auto& [name, compile] : compiles) {
        compile();
        ASSERT_NEAR(widget.GetHandlePosition().x, XOf(10000), 1e-4) << name;
        Vec2 handle = Handle();
        Drag(handle, handle + Vec2(0, 20));
        resonance += 0.2f;
        EXPECT_FLOAT_EQ(filter->GetResonance(), resonance) << name;
        EXPECT_FLOAT_EQ(filter->GetFrequency(), 10000) << name;
    }

    // The input shows the first frame of the last run: after a block of 512 (two runs of
    // 256), frame 256 of the glide from 0, 10000 (1 - 0.999^257). A vertical drag keeps the
    // cutoff there.
    Process(512);
    const double glided = 10000 * (1 - std::pow(0.999, 257));
    ASSERT_NEAR(widget.GetHandlePosition().x, XOf(glided), 1e-3);
    Vec2 handle = Handle();
    Drag(handle, handle + Vec2(0, 20));
    EXPECT_NEAR(filter->GetFrequency(), glided, 2);
}

TEST_F(FilterNodes, ADragIsOneUndoStepAndMarksTheDocumentChanged)
{
    // A saved document with the node, freshly opened: nothing has changed yet.
    filter->SetResonance(0.5f);
    editor->Commit();
    filter = Reopened(*editor, *filter);
    ASSERT_NE(filter, nullptr);
    OndrelFilterWidget& widget = filter->GetFilterWidget();
    size_t before = UndoIndex();
    int changes = listener.changes;
    EXPECT_FALSE(editor->HasChanged());

    // 100 up raises the resonance by 1, clamped at 1; the cutoff stays.
    Vec2 handle = Handle();
    Drag(handle, handle + Vec2(0, 100));
    EXPECT_EQ(filter->GetResonance(), 1);
    EXPECT_EQ(widget.GetResonance(), 1);
    EXPECT_EQ(UndoIndex(), before + 1);
    EXPECT_GT(listener.changes, changes);
    EXPECT_TRUE(editor->HasChanged());
    editor->Undo();
    EXPECT_EQ(UndoIndex(), before);
    EXPECT_EQ(filter->GetResonance(), 0.5f);
    EXPECT_EQ(filter->GetFrequency(), 10000);
    EXPECT_EQ(widget.GetResonance(), 0.5f);
    editor->Redo();
    EXPECT_EQ(filter->GetResonance(), 1);
}

TEST_F(FilterNodes, DraggingFarSidewaysStopsTheCutoffAtTheScaleEnds)
{
    Hear(filter);
    Process(2 * SgConstantNode::GlideFrames);
    Vec2 handle = Handle();
    Drag(handle, handle + Vec2(1000, 0));
    EXPECT_EQ(filter->GetFrequency(), 18000);
    Process(2 * SgConstantNode::GlideFrames);
    handle = Handle();
    EXPECT_NEAR(widget.GetHandlePosition().x, 108, 1e-4);
    Drag(handle, handle - Vec2(2000, 0));
    EXPECT_EQ(filter->GetFrequency(), 20);
    EXPECT_EQ(filter->GetResonance(), 0);
}

TEST_F(FilterNodes, AWiredResonanceShowsTheSignalAndStoredValuesStayUnclamped)
{
    // Out-of-range values are kept and sent on; only the picture clamps.
    rapidjson::Document doc = Object(R"({"f": 50000, "res": 3})");
    filter->UnArchive(JsonReader(doc));
    EXPECT_EQ(filter->GetFrequency(), 50000);
    EXPECT_EQ(filter->GetResonance(), 3);
    Process(1); // the constants' records make the jumps
    EXPECT_EQ(filter->FindInput("frequency")->GetLevel(), 50000);
    EXPECT_EQ(filter->FindInput("resonance")->GetLevel(), 3);
    EXPECT_NEAR(widget.GetHandlePosition().x, 108, 1e-4);
    EXPECT_EQ(widget.GetHandlePosition().y, 96);

    // A wired resonance shows the signal instead of the widget's own value.
    filter->SetResonance(0);
    auto* one = Make<ModelKinds::OneNode>("TestOne", Vec2(-300, 0));
    filter->FindInput("resonance")->Connect(one->GetOutputs()[0], false);
    Hear(filter);
    Process(256);
    EXPECT_EQ(widget.GetHandlePosition().y, 96);

    // Wrong types and numbers beyond float range change nothing.
    rapidjson::Document bad = Object(R"({"f": "loud", "res": 1e300})");
    filter->UnArchive(JsonReader(bad));
    EXPECT_EQ(filter->GetFrequency(), 50000);
    EXPECT_EQ(filter->GetResonance(), 0);
}

TEST_F(FilterNodes, ADragOnTheSubPatchFaceSetsTheInnerFilter)
{
    // The sub-patch node shows the exposed curve at (30, 20) of its face.
    auto* face = Make<OndrelPatchNode>("Patch", Vec2(400, 0));
    auto* inner = dynamic_cast<OndrelFilterNode*>(face->GetSubPatch().CreateNode("Filter", NewUUID()));
    ASSERT_NE(inner, nullptr);
    inner->Expose(Vec2(30, 20));
    ASSERT_EQ(face->GetWidgets(), std::vector<OndrelWidget*>{inner->GetExposableWidget()});
    editor->Commit();
    size_t before = UndoIndex();

    OndrelFilterWidget& shown = inner->GetFilterWidget();
    Vec2 handle = face->GetPosition() + Vec2(30, 20) + shown.GetHandlePosition();
    Drag(handle, handle + Vec2(0, 40));
    EXPECT_FLOAT_EQ(inner->GetResonance(), 0.4f);
    EXPECT_EQ(UndoIndex(), before + 1);
    // The widget stays where it is in its own node.
    EXPECT_EQ(shown.GetPosition(), Vec2(60, 10));
}
