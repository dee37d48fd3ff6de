// The widgets that show live values and text: lamps, level bars, text and the width handle.

#include "RecordingContext.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/widgets/OndrelLevelMeter.h"
#include "ondrel/widgets/OndrelLight.h"
#include "ondrel/widgets/OndrelTextWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

void ExpectColour(DrawColour c, float r, float g, float b, const std::string& what)
{
    EXPECT_FLOAT_EQ(c.r, r) << what;
    EXPECT_FLOAT_EQ(c.g, g) << what;
    EXPECT_FLOAT_EQ(c.b, b) << what;
    EXPECT_FLOAT_EQ(c.a, 1) << what;
}

} // namespace

TEST(DisplayWidgets, LightIsACircleOfItsColourWithNaNChannelsDark)
{
    OndrelLight light;
    light.SetPosition(Vec2(60, 20));
    // The lamp is a circle of radius 5 about (60, 20) with its rim outside: 4 from the centre
    // hits, 5 does not.
    EXPECT_TRUE(light.Contains(Vec2(64, 20)));
    EXPECT_FALSE(light.Contains(Vec2(65, 20))); // on the rim
    EXPECT_EQ(light.GetBounds(), Box(Vec2(55, 15), Vec2(65, 25)));
    Event press;
    press.type = EventType::MouseDown;
    press.position = Vec2(60, 20);
    // Returning false leaves the press unclaimed.
    EXPECT_FALSE(light.ProcessEvent(press));

    Vec3 colour(NaN, 0.5f, 2);
    // The colour is a callback read at each draw, here capturing the local by reference.
    light.SetColour([&] { return colour; });
    RecordingContext vg;
    vg.Begin();
    light.Draw(vg, {});
    ASSERT_EQ(vg.fills.size(), 1u);
    ExpectColour(vg.fills[0].colour, 0, 0.5f, 2, "a NaN channel is 0; the rest is the lamp's business");
    EXPECT_NEAR(vg.fills[0].box.min.x, 55, 1e-3);
    EXPECT_NEAR(vg.fills[0].box.max.y, 25, 1e-3);
}

TEST(DisplayWidgets, LevelMeterDrawsOneClampedBarPerLevel)
{
    OndrelLevelMeter meter;
    meter.SetPosition(Vec2(15, 40));
    meter.SetHeight(150);
    std::vector<float> levels = {0.25f, 1.5f, -0.2f, NaN, Inf};
    meter.SetLevels([&] { return levels; });
    EXPECT_EQ(meter.GetBounds(), Box(Vec2(15, 40), Vec2(65, 190)));
    EXPECT_TRUE(meter.Contains(Vec2(20, 100)));

    RecordingContext vg;
    vg.Begin();
    meter.Draw(vg, {});
    ASSERT_EQ(vg.fills.size(), levels.size());
    struct Bar {
        float height, r;
    };
    // Each bar's height is the level clamped to 0..1 times 150, and its red is that clamped value:
    // -0.2 and NaN give 0, 1.5 and Inf give 1.
    const Bar bars[] = {{0.25f * 150, 0.25f}, {150, 1}, {0, 0}, {0, 0}, {150, 1}};
    for (size_t i = 0; i < levels.size(); ++i) {
        const auto& fill = vg.fills[i];
        std::string what = "bar " + std::to_string(i);
        // Bars are 10 wide on a stride of 15 from x = 15, all starting at the top edge y = 40.
        EXPECT_NEAR(fill.box.min.x, 15 + 15 * float(i), 1e-3) << what;
        EXPECT_NEAR(fill.box.max.x - fill.box.min.x, 10, 1e-3) << what;
        EXPECT_NEAR(fill.box.min.y, 40, 1e-3) << what;
        EXPECT_NEAR(fill.box.max.y - fill.box.min.y, bars[i].height, 1e-3) << what;
        ExpectColour(fill.colour, bars[i].r, 1 - bars[i].r, 0, what);
    }

    // Growing downwards, the box is inverted and holds nothing.
    meter.SetHeight(-100);
    // With height -100, max.y is -60, below min.y 40, so IsEmpty holds.
    EXPECT_TRUE(meter.GetBounds().IsEmpty());
    EXPECT_FALSE(meter.Contains(Vec2(20, 10)));
}

TEST(DisplayWidgets, TextBoundsFollowTheLayoutAndAreEmptyBeforeIt)
{
    RecordingContext vg;
    const float line = vg.LineHeight();
    ASSERT_GE(line, 12);
    std::string text = "ab cd";
    OndrelTextWidget widget;
    widget.SetPosition(Vec2(40, 20));
    widget.SetText([&] { return text; });
    // Before the first DrawUnderlay there is no layout, so the bounds are empty and hit nothing.
    EXPECT_TRUE(widget.GetBounds().IsEmpty());
    EXPECT_FALSE(widget.Contains(Vec2(42, 20)));

    struct Case {
        const char* name;
        std::string text;
        float wrap;
        float width;
        int lines;
    };
    // At 6 units a character "ab cd" is 30 wide on one line; a wrap width of 20 or a line feed
    // splits it into two 12-wide lines; a negative or NaN wrap width means no wrapping; empty text
    // is one line of width 0 unwrapped but no line at all when wrapped.
    const Case cases[] = {
        {"one line", "ab cd", 0, 30, 1},
        {"wrapped", "ab cd", 20, 12, 2},
        {"a line feed", "ab\ncd", 100, 12, 2},
        {"negative wrap width is one line", "ab cd", -5, 30, 1},
        {"NaN wrap width is one line", "ab cd", NaN, 30, 1},
        {"empty, unwrapped", "", 0, 0, 1},
        {"empty, wrapped", "", 100, 0, 0},
    };
    for (const Case& c : cases) {
        text = c.text;
        widget.SetWrapWidth(c.wrap);
        vg.Begin();
        widget.DrawUnderlay(vg);
        Box b = widget.GetBounds();
        EXPECT_FLOAT_EQ(b.min.x, 40) << c.name;
        EXPECT_FLOAT_EQ(b.max.x - b.min.x, c.width) << c.name;
        if (c.lines > 0) {
            // The first line is centred on the anchor; later lines go down.
            EXPECT_NEAR(b.max.y, 26, 1e-4) << c.name;
            // The top stays at 26, the anchor's 20 plus half a line, and each extra line adds one
            // line height to the box.
            EXPECT_NEAR(b.max.y - b.min.y, line * float(c.lines), 1e-3) << c.name;
        }
        // Clear drops what the underlay recorded, so only Draw's text calls are counted.
        vg.Clear();
        widget.Draw(vg, {});
        ASSERT_EQ(int(vg.texts.size()), c.text.empty() ? 0 : c.lines) << c.name;
        for (size_t i = 0; i < vg.texts.size(); ++i)
            EXPECT_NEAR(vg.texts[i].at.y, vg.texts[0].at.y - line * float(i), 1e-3) << c.name;
        vg.EndFrame();
    }
    text = "x";
    widget.SetWrapWidth(0);
    widget.SetColour(Vec3(0.5f, 0.25f, 1));
    vg.Begin();
    vg.Clear();
    widget.Draw(vg, {});
    ASSERT_EQ(vg.texts.size(), 1u);
    ExpectColour(vg.texts[0].colour, 0.5f, 0.25f, 1, "text colour");
    EXPECT_FLOAT_EQ(vg.texts[0].at.x, 40);
}

TEST(DisplayWidgets, ResizeHandleDragsToAWidthOfAtLeast40AndLetsGoOfTheHistory)
{
    auto editor = MakeEditor();
    OndrelTextResizeWidget handle;
    handle.SetPosition(Vec2(-10, -10));
    // The handle box spans x -10 to 246 and y -10 to 30, so (246, 10) is the middle of its right
    // edge.
    handle.SetWidth(256);
    handle.SetHeight(40);
    std::vector<float> widths;
    handle.SetOnResize([&](float w) { widths.push_back(w); });

    auto event = [&](const char* type, Vec2 at) {
        Event e;
        e.type = type;
        e.position = at;
        e.origin = Vec2(100, 100); // inside a node at (100, 100)
        e.editor = editor.get();
        return e;
    };
    Vec2 handleCentre(246, 10);
    // A press 20 below the handle misses, and a drag with no press before it is ignored.
    Event far = event(EventType::MouseDown, handleCentre + Vec2(0, 20));
    EXPECT_FALSE(handle.ProcessEvent(far));
    Event drag = event(EventType::MouseDrag, handleCentre);
    EXPECT_FALSE(handle.ProcessEvent(drag));

    // 19 to the right is still close enough; the press records the editor's current state as the
    // start of the drag.
    Event press = event(EventType::MouseDown, handleCentre + Vec2(19, 0));
    EXPECT_TRUE(handle.ProcessEvent(press));
    EXPECT_EQ(handle.GetStartState(), editor->GetStateManager().GetCurrentState());
    // The width is 256 plus the horizontal travel, never under 40: +30 gives 286, -300 would give
    // -44 and yields 40.
    for (float dx : {30.0f, -300.0f}) {
        drag = event(EventType::MouseDrag, press.position + Vec2(dx, 5));
        EXPECT_TRUE(handle.ProcessEvent(drag));
    }
    // A claimed drag arrives in patch coordinates: the same point, the same width.
    drag.position = drag.GetPatchPosition();
    drag.origin = Vec2(0, 0);
    EXPECT_TRUE(handle.ProcessEvent(drag));
    EXPECT_EQ(widths, (std::vector<float>{286, 40, 40}));

    Event release = event(EventType::MouseUp, drag.position);
    // The release is not claimed, yet it ends the drag and clears the start state; a later drag
    // then reports nothing.
    EXPECT_FALSE(handle.ProcessEvent(release));
    EXPECT_FALSE(handle.IsDragging());
    EXPECT_EQ(handle.GetStartState(), nullptr);
    EXPECT_FALSE(handle.ProcessEvent(drag));
    EXPECT_EQ(widths.size(), 3u);
}
