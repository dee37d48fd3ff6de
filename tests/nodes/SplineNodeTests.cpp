// The "Spline" kind: points added and removed by double-click, dragged past their
// neighbours, and an engine curve equal to the drawn one, vertical steps included.

#include "CurveFixture.h"
#include "ondrel/nodes/OndrelSplineNode.h"

namespace {

using Points = std::vector<Vec2>;

// The drawn curve as a function: the polyline through the points in vector order, flat
// beyond its ends; at a vertical step the segment after it holds to its right.
double Drawn(const Points& points, double x)
{
    if (points.empty())
        return 0;
    if (x <= points.front().x)
        return points.front().y;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec2 a = points[i], b = points[i + 1];
        if (a.x < b.x && a.x <= x && x <= b.x)
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
    return points.back().y;
}

std::string PointsJson(const Points& points)
{
    std::string json = R"({"controlPoints": [)";
    for (size_t i = 0; i < points.size(); ++i)
        json += Format("%{\"x\": %, \"y\": %}", i ? ", " : "", points[i].x, points[i].y);
    return json + "]}";
}

} // namespace

struct SplineNodes : CurveFixture {
    OndrelSplineNode* spline = Make<OndrelSplineNode>("Spline");
    OndrelSplineEditor& widget = spline->GetEditorWidget();

    SplineNodes()
    {
        Hear(spline);
        editor->Commit();
    }

    // A widget-local point in patch coordinates.
    Vec2 At(Vec2 local) { return spline->GetPosition() + widget.GetPosition() + local; }
    Vec2 AtPoint(Vec2 normalised) { return At(Vec2(normalised.x * 320, normalised.y * 128)); }

    void DoubleClick(Vec2 local)
    {
        Pointer(EventType::MouseDown, At(local), true);
        Pointer(EventType::MouseUp, At(local));
    }

    void Load(const Points& points)
    {
        rapidjson::Document doc = Object(PointsJson(points));
        spline->UnArchive(JsonReader(doc));
    }

    float OutputAt(float x)
    {
        spline->FindInput("in")->SetValueNow(x);
        return Process(64)[63];
    }

    void ExpectEngineDrawsTheEditorsCurve()
    {
        Points drawn = widget.GetControlPoints();
        for (float x : {-0.5f, 0.0f, 0.1f, 0.25f, 0.49f, 0.5f, 0.51f, 0.75f, 0.99f, 1.0f, 1.5f})
            EXPECT_NEAR(OutputAt(x), Drawn(drawn, x), 1e-6) << x;
    }
};

TEST_F(SplineNodes, DoubleClicksAddAndRemovePointsAsOneUndoStepEach)
{
    ASSERT_TRUE(ArchiveOf(spline)["controlPoints"].IsArray());
    EXPECT_EQ(ArchiveOf(spline)["controlPoints"].Size(), 0u);
    EXPECT_EQ(OutputAt(0.3f), 0);
    editor->Commit();
    size_t start = UndoIndex();

    DoubleClick(Vec2(160, 64));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.5f, 0.5f}}));
    EXPECT_EQ(UndoIndex(), start + 1);
    EXPECT_TRUE(editor->HasChanged());
    // One point: a constant curve.
    EXPECT_EQ(OutputAt(0.1f), 0.5f);

    DoubleClick(Vec2(167, 70)); // within 10 of it
    EXPECT_TRUE(spline->GetControlPoints().empty());
    EXPECT_EQ(UndoIndex(), start + 2);
    EXPECT_EQ(OutputAt(0.1f), 0);

    editor->Undo();
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.5f, 0.5f}}));
    EXPECT_EQ(widget.GetControlPoints(), (Points{{0.5f, 0.5f}}));
    EXPECT_EQ(OutputAt(0.9f), 0.5f);
    editor->Undo();
    EXPECT_TRUE(widget.GetControlPoints().empty());
    EXPECT_EQ(UndoIndex(), start);
}

TEST_F(SplineNodes, ThePressPicksTheLaterOfTwoNearPoints)
{
    widget.SetControlPoints({{0.5f, 0.5f}, {0.52f, 0.5f}});
    EXPECT_EQ(widget.FindControlPoint(Vec2(163, 64)), 1);
    EXPECT_EQ(widget.FindControlPoint(Vec2(155, 64)), 0);
    EXPECT_EQ(widget.FindControlPoint(Vec2(100, 64)), -1);
}

TEST_F(SplineNodes, ADraggedPointPassesItsNeighbourAndStaysInTheBox)
{
    Load({{0.25f, 0.5f}, {0.5f, 0.25f}});
    editor->Commit();
    size_t start = UndoIndex();
    Drag(AtPoint({0.25f, 0.5f}), AtPoint({0.75f, 0.5f}));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.5f, 0.25f}, {0.75f, 0.5f}}));
    EXPECT_EQ(UndoIndex(), start + 1);
    EXPECT_EQ(widget.GetSelected(), -1);
    ExpectEngineDrawsTheEditorsCurve();

    // Beyond the left and bottom edges the point pins at 0.
    Drag(AtPoint({0.75f, 0.5f}), At(Vec2(-100, -100)));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0, 0}, {0.5f, 0.25f}}));
    Drag(AtPoint({0.5f, 0.25f}), At(Vec2(1000, 1000)));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0, 0}, {1, 1}}));

    editor->Undo();
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.25f, 0.5f}, {0.5f, 0.25f}}));
}

TEST_F(SplineNodes, TheEngineFollowsTheDrawnCurveThroughPointsOfEqualX)
{
    // Placed in the editor: a point of equal x goes after the one there, in the
    // picture and in the sound.
    Load({{0, 0}, {0.5f, 0.2f}, {1, 1}});
    DoubleClick(Vec2(160, 96));
    EXPECT_EQ(widget.GetControlPoints(), (Points{{0, 0}, {0.5f, 0.2f}, {0.5f, 0.75f}, {1, 1}}));
    EXPECT_NEAR(OutputAt(0.25f), 0.1, 1e-6);
    EXPECT_NEAR(OutputAt(0.75f), 0.875, 1e-6);
    ExpectEngineDrawsTheEditorsCurve();

    // Unsorted in the document: stored as it came, worked on sorted, equal x in
    // document order.
    Points document{{1, 1}, {0.5f, 0.8f}, {0, 0}, {0.5f, 0.2f}};
    Load(document);
    EXPECT_EQ(widget.GetControlPoints(), (Points{{0, 0}, {0.5f, 0.8f}, {0.5f, 0.2f}, {1, 1}}));
    EXPECT_NEAR(OutputAt(0.25f), 0.4, 1e-6);
    EXPECT_NEAR(OutputAt(0.75f), 0.6, 1e-6);
    ExpectEngineDrawsTheEditorsCurve();
    rapidjson::Document archive = ArchiveOf(spline);
    Points saved;
    for (auto& point : archive["controlPoints"].GetArray())
        saved.emplace_back(point["x"].GetFloat(), point["y"].GetFloat());
    EXPECT_EQ(saved, document);
}

TEST_F(SplineNodes, ADragWhosePointVanishedChangesNothing)
{
    Load({{0.25f, 0.5f}, {0.5f, 0.25f}});
    Pointer(EventType::MouseDown, AtPoint({0.5f, 0.25f}));
    EXPECT_EQ(widget.GetSelected(), 1);
    Load({{0.75f, 0.75f}});
    Pointer(EventType::MouseDrag, At(Vec2(10, 10)));
    Pointer(EventType::MouseUp, At(Vec2(10, 10)));
    EXPECT_EQ(widget.GetControlPoints(), (Points{{0.75f, 0.75f}}));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.75f, 0.75f}}));

    // Malformed members change nothing; elements that are no object read as (0, 0).
    rapidjson::Document wrong = Object(R"({"controlPoints": {"x": 1}})");
    spline->UnArchive(JsonReader(wrong));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0.75f, 0.75f}}));
    rapidjson::Document odd = Object(R"({"controlPoints": [3, {"x": 0.5, "y": "up"}]})");
    spline->UnArchive(JsonReader(odd));
    EXPECT_EQ(spline->GetControlPoints(), (Points{{0, 0}, {0.5f, 0}}));
}
