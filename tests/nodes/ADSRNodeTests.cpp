// The "ADSR" kind: the envelope drawing's geometry, a wired knob steering it, degenerate
// times drawn without NaN, and the four knob keys.

#include "KindFixture.h"
#include "RecordingContext.h"
#include "audio2/SgEnvelopeNodes.h"
#include "expr/SgExprNode.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/nodes/OndrelADSRNode.h"
#include "ondrel/nodes/OndrelExprNode.h"

#include <cmath>
#include <limits>

namespace {

struct Point {
    float x, y;
};

struct ADSRNodes : KindFixture {
    OndrelADSRNode* adsr = Make<OndrelADSRNode>("ADSR");

    OndrelKnob* Knob(const char* name) { return static_cast<OndrelKnob*>(adsr->FindInput(name)); }

    // The end points of the drawn envelope's segments, after its start, in the widget's
    // frame before its drawing scale: undoes the translation (7, 5) and the scale (0.9, 0.8).
    std::vector<Point> DrawnCorners()
    {
        RecordingContext vg;
        vg.Begin();
        DrawInfo info;
        adsr->GetEnvelopeWidget().Draw(vg, info);
        vg.EndFrame();
        EXPECT_EQ(vg.strokes.size(), 1u);
        std::vector<Point> points;
        if (vg.strokes.empty() || vg.strokes[0].subPaths != 1)
            return points;
        const Vec2 origin = adsr->GetEnvelopeWidget().GetPosition() + Vec2(7, 5);
        for (Vec2 p : vg.strokes[0].points)
            points.push_back(Point{(p.x - origin.x) / 0.9f, (p.y - origin.y) / 0.8f});
        return points;
    }
};

void ExpectCorners(const std::vector<Point>& drawn, const std::vector<Point>& expected, const char* name)
{
    ASSERT_EQ(drawn.size(), expected.size()) << name;
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].x, expected[i].x, 1e-3) << name << " corner " << i;
        EXPECT_NEAR(drawn[i].y, expected[i].y, 1e-3) << name << " corner " << i;
    }
}

} // namespace

TEST_F(ADSRNodes, TheEnvelopeIsDrawnFromTheFourValues)
{
    // A = D = R = 0.5, S = 0.5: T = 2.5 over W = 160, H = 50.
    ExpectCorners(DrawnCorners(), {{0, 0}, {32, 50}, {64, 25}, {128, 25}, {160, 0}}, "new node");
    for (const char* name : {"Attack", "Decay", "Release"})
        Knob(name)->SetValue(0);
    // T = 1: straight up, straight down to the sustain, across, straight down.
    ExpectCorners(DrawnCorners(), {{0, 0}, {0, 50}, {0, 25}, {160, 25}, {160, 0}}, "zero times");
}

TEST_F(ADSRNodes, AWiredSustainDrawsTheSignalNotTheKnob)
{
    auto* expr = Make<OndrelExprNode>("Expr", Vec2(-300, 0));
    expr->SetExpression("0.8");
    Knob("Sustain")->Connect(expr->GetOutputs()[0], false);
    Watch(adsr->GetEngineNode()->env);
    Run();
    EXPECT_FLOAT_EQ(Knob("Sustain")->GetStoredValue(), 0.5f);
    std::vector<Point> corners = DrawnCorners();
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_NEAR(corners[2].y, 0.8f * 50, 1e-3);
    EXPECT_NEAR(corners[3].y, 0.8f * 50, 1e-3);
}

TEST_F(ADSRNodes, DegenerateValuesDrawFiniteCornersInsideTheWidth)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float a, d, s, r;
    } cases[] = {
        {"negative times summing to zero", -1, 0, 0.5f, 0},
        {"all negative", -3, -2, -1, -5},
        {"not a number", nan, nan, nan, nan},
        {"infinities", inf, 1, inf, -inf},
        {"huge times", 3e38f, 3e38f, 1, 3e38f},
    };
    for (const Case& c : cases) {
        OndrelADSR::Shape shape = OndrelADSR::ShapeOf(c.a, c.d, c.s, c.r, 160, 50);
        for (float x : {shape.attackX, shape.decayX, shape.sustainX}) {
            EXPECT_TRUE(std::isfinite(x)) << c.name;
            EXPECT_GE(x, 0) << c.name;
            EXPECT_LE(x, 160) << c.name;
        }
        EXPECT_TRUE(std::isfinite(shape.sustainY)) << c.name;
        Knob("Attack")->SetValueNow(c.a);
        Knob("Decay")->SetValueNow(c.d);
        Knob("Sustain")->SetValueNow(c.s);
        Knob("Release")->SetValueNow(c.r);
        for (Point p : DrawnCorners()) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
        }
    }
    // Negative times count as zero: the first case draws like zero times with sustain 0.5.
    Knob("Attack")->SetValueNow(-1);
    Knob("Decay")->SetValueNow(0);
    Knob("Sustain")->SetValueNow(0.5f);
    Knob("Release")->SetValueNow(0);
    ExpectCorners(DrawnCorners(), {{0, 0}, {0, 50}, {0, 25}, {160, 25}, {160, 0}}, "clamped");
    // A sustain above 1 is drawn above the widget, as stored.
    Knob("Sustain")->SetValueNow(1.5f);
    EXPECT_NEAR(DrawnCorners()[2].y, 75, 1e-3);
}

TEST_F(ADSRNodes, KnobsArchiveInTheirOrderAndLoadOneByOne)
{
    rapidjson::Document doc = Archive(adsr);
    std::vector<std::string> keys;
    for (auto& member : doc.GetObject())
        keys.emplace_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "position", "attack", "decay", "sustain", "release"}));
    Load(adsr, R"({"sustain": {"value": 0.25, "min": 0, "max": 1}, "attack": 7, "decay": "x"})");
    EXPECT_FLOAT_EQ(Knob("Sustain")->GetStoredValue(), 0.25f);
    for (const char* name : {"Attack", "Decay", "Release"})
        EXPECT_FLOAT_EQ(Knob(name)->GetStoredValue(), 0.5f) << name;
    // Ports: gate is input 0, the knobs 1 to 4, bound to the engine's a, d, s, r.
    std::vector<OndrelInput*> inputs = adsr->GetInputs();
    ASSERT_EQ(inputs.size(), 5u);
    const auto& engine = *adsr->GetEngineNode();
    const SgNode::Input* ports[] = {&engine.gate, &engine.a, &engine.d, &engine.s, &engine.r};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(inputs[i]->GetEnginePort(), ports[i]) << i;
    EXPECT_EQ(adsr->GetOutputs()[0]->GetEnginePort().Get(), &engine.env);
}
