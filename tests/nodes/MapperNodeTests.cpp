// The "Mapper" kind: the engine's curve through c0, c1 and c2, handle drags as one
// undo step, and documents with missing or malformed keys.

#include "CurveFixture.h"
#include "ondrel/nodes/OndrelMapperNode.h"

#include <algorithm>

namespace {

// The quadratic Bezier through c0, c1 and c2 at 0, 0.5 and 1, from its definition.
double Through(double c0, double c1, double c2, double x)
{
    x = std::clamp(x, 0.0, 1.0);
    double control = 2 * c1 - (c0 + c2) / 2;
    return (1 - x) * (1 - x) * c0 + 2 * (1 - x) * x * control + x * x * c2;
}

} // namespace

struct MapperNodes : CurveFixture {
    OndrelMapperNode* mapper = Make<OndrelMapperNode>("Mapper");
    OndrelMapper& widget = mapper->GetMapper();

    MapperNodes()
    {
        Hear(mapper);
        editor->Commit();
    }

    float OutputAt(float x)
    {
        mapper->FindInput("in")->SetValueNow(x);
        return Process(64)[63];
    }

    Vec2 HandleInPatch(int i)
    {
        return mapper->GetPosition() + widget.GetPosition() + widget.GetHandlePoints()[size_t(i)];
    }
};

TEST_F(MapperNodes, TheEngineFollowsTheCurveThroughItsThreeValues)
{
    // A new node: c0 0, c1 1, c2 0.6 (the float nearest 0.6, widened with all its digits).
    rapidjson::Document archive = ArchiveOf(mapper);
    EXPECT_EQ(archive["c0"].GetDouble(), 0);
    EXPECT_EQ(archive["c1"].GetDouble(), 1);
    EXPECT_EQ(archive["c2"].GetDouble(), double(0.6f));
    for (float x : {0.0f, 0.5f, 1.0f, 3.0f, -1.0f, 0.61f})
        EXPECT_NEAR(OutputAt(x), Through(0, 1, 0.6f, x), 1e-6) << x;
    EXPECT_NEAR(OutputAt(0.5f), 1, 1e-6);
    EXPECT_NEAR(OutputAt(1), 0.6, 1e-6);
    // Overshoot between the values is not clipped.
    EXPECT_GT(OutputAt(0.61f), 1.02f);

    mapper->SetCurve(0.2f, -0.4f, 0.9f);
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        EXPECT_NEAR(OutputAt(x), Through(0.2f, -0.4f, 0.9f, x), 1e-6) << x;
    EXPECT_NEAR(OutputAt(0.5f), -0.4, 1e-6);

    // The marker stands where the engine computes: at input 0.5, at (64, h c1).
    mapper->FindInput("in")->SetValueNow(0.5f);
    Process(1); // the constant's record makes the jump
    Vec2 marker = widget.GetMarkerPoint();
    EXPECT_EQ(marker.x, 64);
    EXPECT_NEAR(marker.y, 128 * -0.4, 1e-4);
    mapper->FindInput("in")->SetValueNow(7);
    Process(1);
    EXPECT_EQ(widget.GetMarkerPoint().x, 128);
    EXPECT_NEAR(widget.GetMarkerPoint().y, 128 * 0.9, 1e-4);
}

TEST_F(MapperNodes, ADragChangesOnlyTheSelectedValueClampedAsOneUndoStep)
{
    editor->Commit();
    size_t before = UndoIndex();
    Vec2 middle = HandleInPatch(1);
    // Sideways movement plays no part; above the top edge stops at 1, below the bottom at 0.
    Pointer(EventType::MouseDown, middle);
    EXPECT_EQ(widget.GetSelected(), 1);
    Pointer(EventType::MouseDrag, middle + Vec2(-30, -64));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 0.5f, 0.6f}));
    Pointer(EventType::MouseDrag, middle + Vec2(50, -500));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 0, 0.6f}));
    Pointer(EventType::MouseDrag, middle + Vec2(0, 500));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 1, 0.6f}));
    Pointer(EventType::MouseDrag, middle + Vec2(0, -32));
    Pointer(EventType::MouseUp, middle + Vec2(0, -32));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 0.75f, 0.6f}));
    EXPECT_EQ(widget.GetValues(), mapper->GetCurve());
    EXPECT_EQ(UndoIndex(), before + 1);
    EXPECT_NEAR(OutputAt(0.5f), 0.75, 1e-6);

    editor->Undo();
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 1, 0.6f}));
    EXPECT_EQ(widget.GetValues(), mapper->GetCurve());
    EXPECT_NEAR(OutputAt(0.5f), 1, 1e-6);

    // A press away from every handle is left to the node.
    Pointer(EventType::MouseDown, middle + Vec2(0, -40));
    Pointer(EventType::MouseUp, middle + Vec2(0, -40));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 1, 0.6f}));
    EXPECT_TRUE(patch->IsSelected(mapper));
}

TEST_F(MapperNodes, MissingOrMalformedKeysCountAsZero)
{
    rapidjson::Document bare = Object(R"({"type": "Mapper"})");
    mapper->UnArchive(JsonReader(bare));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{0, 0, 0}));
    EXPECT_EQ(OutputAt(0.5f), 0);

    rapidjson::Document mixed = Object(R"({"c0": 2, "c1": "high", "c2": -1.5})");
    mapper->UnArchive(JsonReader(mixed));
    EXPECT_EQ(mapper->GetCurve(), (OndrelMapper::Values{2, 0, -1.5f}));
    EXPECT_NEAR(OutputAt(1), -1.5, 1e-6);
}
