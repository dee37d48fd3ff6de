// What the curve kinds draw: the filter's response curve ending on the widget's edge,
// the mapper's curve and live marker, the spline's polyline in the editor's order, and
// the Random node's seed.

#include "CurveFixture.h"
#include "RecordingContext.h"
#include "ondrel/nodes/OndrelFilterNode.h"
#include "ondrel/nodes/OndrelMapperNode.h"
#include "ondrel/nodes/OndrelRandomNode.h"
#include "ondrel/nodes/OndrelSplineNode.h"

#include <algorithm>

namespace {

// Both coordinates must be within 1e-3, and each failure is labelled with what.
void ExpectNear(Vec2 a, Vec2 b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

// Midpoint of a box, used to locate a round fill or stroke by its bounds.
Vec2 Centre(const Box& box) { return (box.min + box.max) * 0.5f; }

bool IsWhite(DrawColour c) { return c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1; }
// Compares red, green and blue only, as byte values over 255; alpha is ignored.
bool IsPink(DrawColour c) { return c.r == 212.0f / 255 && c.g == 20.0f / 255 && c.b == 90.0f / 255; }

} // namespace

using CurveDrawing = CurveFixture;

TEST_F(CurveDrawing, TheFilterCurveRisesToTheHandleAndEndsOnTheRightEdgeAt18000Hz)
{
    OndrelFilterWidget widget;
    // The widget sits at (60, 10), so every expected point below adds that offset.
    widget.SetPosition(Vec2(60, 10));
    widget.SetFrequency(18000);
    widget.SetResonance(0.5f);
    RecordingContext vg;
    vg.Begin();
    widget.Draw(vg, {});
    // Two strokes: the response curve, then the handle.
    ASSERT_EQ(vg.strokes.size(), 2u);
    const auto& curve = vg.strokes[0].points;
    // Relative to the widget the curve starts at (0, 48), peaks at (108, 72) and falls to (128, 0)
    // on the right edge.
    ASSERT_EQ(curve.size(), 3u);
    ExpectNear(curve[0], Vec2(60, 10 + 48), "pass band");
    ExpectNear(curve[1], Vec2(60 + 108, 10 + 72), "peak at the handle");
    ExpectNear(curve[2], Vec2(60 + 128, 10), "falling end on the right edge");
    EXPECT_TRUE(IsWhite(vg.strokes[0].colour));
    ExpectNear(Centre(vg.strokes[1].box), Vec2(168, 82), "handle");
}

TEST_F(CurveDrawing, TheMapperMarksThePointTheEngineComputes)
{
    auto* mapper = Make<OndrelMapperNode>("Mapper");
    mapper->SetCurve(0.25f, 0.5f, 1);
    mapper->FindInput("in")->SetValueNow(0.5f);
    Process(1); // the constant's record makes the jump
    RecordingContext vg;
    vg.Begin();
    mapper->GetMapper().Draw(vg, {});
    ASSERT_FALSE(vg.strokes.empty());
    const auto& curve = vg.strokes[0].points;
    // y is 0.25 × 128 = 32 at input 0 and 1 × 128 = 128 at input 1, drawn from the widget's corner
    // at (40, 20).
    ExpectNear(curve.front(), Vec2(40, 20 + 32), "value at 0");
    ExpectNear(curve.back(), Vec2(40 + 128, 20 + 128), "value at 1");
    ASSERT_EQ(vg.fills.size(), 1u);
    EXPECT_TRUE(IsPink(vg.fills[0].colour));
    ExpectNear(Centre(vg.fills[0].box), Vec2(40 + 64, 20 + 64), "marker at (w / 2, h c1)");
}

TEST_F(CurveDrawing, TheSplineIsDrawnThroughThePointsInTheEditorsOrder)
{
    auto* spline = Make<OndrelSplineNode>("Spline");
    rapidjson::Document doc =
        Object(R"({"controlPoints": [{"x": 1, "y": 1}, {"x": 0.5, "y": 0.75}, {"x": 0, "y": 0}, {"x": 0.5, "y": 0.25}]})");
    spline->UnArchive(JsonReader(doc));
    RecordingContext vg;
    vg.Begin();
    spline->GetEditorWidget().Draw(vg, {});
    ASSERT_FALSE(vg.strokes.empty());
    std::vector<Vec2> curve = vg.strokes[0].points;
    ASSERT_EQ(curve.size(), 4u);
    // x from 0 to 1 maps to 40 to 360, and y adds 0 to 128 to 10: (0, 0) goes to (40, 10) and
    // (0.5, 0.75) to (200, 106). The order is ascending x, with the two points at x 0.5 kept in
    // document order.
    Vec2 expected[] = {{40, 10}, {200, 10 + 96}, {200, 10 + 32}, {360, 138}};
    for (size_t i = 0; i < 4; ++i)
        ExpectNear(curve[i], expected[i], "point " + std::to_string(i));
    // Background, then the marker on the bottom edge at input 0 (the curve's first y).
    ASSERT_EQ(vg.fills.size(), 2u);
    ExpectNear(Centre(vg.fills[1].box), Vec2(40, 10), "marker");
}

TEST_F(CurveDrawing, TheRandomNodeShowsItsSeed)
{
    auto* random = Make<OndrelRandomNode>("Random");
    // A negative seed must be drawn with its minus sign.
    random->SetSeed(-42);
    RecordingContext vg;
    vg.Begin();
    DrawInfo info;
    info.view = Box(Vec2(-500, -500), Vec2(500, 500));
    random->DrawUnderlay(vg);
    random->Draw(vg, info);
    std::vector<std::string> texts;
    for (const auto& text : vg.texts)
        texts.push_back(text.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "-42"), texts.end());
    // The node's title is drawn as text too.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Random"), texts.end());
}
