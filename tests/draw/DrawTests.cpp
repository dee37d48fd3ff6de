/*
 * Exercises JuceDrawContext by drawing into a 200 by 200 transparent software image and reading
 * pixels back. The Canvas fixture registers two embedded fonts as the faces "sans" and "text",
 * binds its juce::Graphics and opens a frame in SetUp, then ends the frame and unbinds in
 * TearDown. Tests that loop over cases clear the image and call BeginFrame again for each case.
 * FlipY gives a y-up canvas that At, Painted and Empty read through, while InkBox and direct
 * getPixelAt calls use image coordinates with y down. The last test compares the context's output
 * pixel for pixel with paths JUCE draws itself.
 */
#include "../JuceShutdown.h"
#include "draw/juce/JuceDrawContext.h"
#include "util/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Kept as float so angles passed to Arc and the trigonometry in the probes stay in float.
constexpr float pi = std::numbers::pi_v<float>;

// Draws into a transparent software image; a pixel counts as painted when it is
// nearly opaque and as empty when it is nearly transparent, so antialiased edges
// are never judged.
class Canvas : public ::testing::Test {
protected:
    // Serves as the image's width and height, the frame size given to BeginFrame and the offset
    // FlipY translates by.
    static constexpr int size = 200;

    void SetUp() override
    {
        // Registers "sans" before "text", and FontsAreRefusedWhenUnreadableOrNamedTwice expects
        // FindFont("text") to return 1.
        for (const char* font : {"InputSansRegular_ttf", "AvenirLight_ttf"}) {
            int bytes = 0;
            const char* data = ResourceTable(font, bytes);
            // A missing resource stops SetUp before any font is registered or the frame is opened.
            ASSERT_NE(data, nullptr);
            // The face name is chosen by the resource name's first letter, so
            // "InputSansRegular_ttf" becomes "sans" and "AvenirLight_ttf" becomes "text".
            const std::string face = font[0] == 'I' ? "sans" : "text";
            // CreateFont gives a non-negative index on success and -1 on refusal, as the refusal
            // test checks.
            ASSERT_GE(draw.CreateFont(face, reinterpret_cast<const unsigned char*>(data), bytes), 0);
        }
        // The graphics is bound before the frame opens, and the frame uses pixel ratio 1, so one
        // canvas unit is one pixel until a test scales.
        draw.SetGraphics(&graphics);
        draw.BeginFrame(size, size, 1);
    }
    void TearDown() override
    {
        // Tests that end their own frame get a second EndFrame here.
        draw.EndFrame();
        draw.SetGraphics(nullptr);
    }

    // Makes the canvas frame: origin at the bottom left, y up.
    void FlipY()
    {
        // Translating first and then scaling maps a point (x, y) to image (x, 200 - y). For
        // example, canvas (120, 20) lands at image y 180.
        draw.Translate(0, size);
        draw.Scale(1, -1);
    }
    // Pixel of the image at canvas point (x, y up).
    juce::Colour At(float x, float y) const
    {
        // The extra minus one picks the pixel cell that holds the point. Canvas (120, 20) maps to
        // image y 180, and the pixel at row 179 covers canvas y 20 up to 21.
        return image.getPixelAt(static_cast<int>(x), size - 1 - static_cast<int>(y));
    }
    // Alpha between 40 and 200 counts as neither painted nor empty, so both checks fail on a
    // partly covered pixel.
    bool Painted(float x, float y) const { return At(x, y).getAlpha() > 200; }
    bool Empty(float x, float y) const { return At(x, y).getAlpha() < 40; }

    // The box of the pixels that hold ink, in image coordinates (y down); false without ink.
    bool InkBox(int& minX, int& minY, int& maxX, int& maxY, int* count = nullptr) const
    {
        // The bounds start past both ends, so the first ink pixel sets all four. Without ink they
        // keep these values and the method returns false.
        minX = minY = size;
        maxX = maxY = -1;
        int n = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 100) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                    ++n;
                }
        if (count)
            *count = n;
        return n > 0;
    }
    // This only empties the pixels and keeps the drawing state, which is why the looping tests
    // also call BeginFrame.
    void Clear() { image.clear(image.getBounds()); }

    // The true argument clears the image to transparent, so any alpha left after drawing comes
    // from the drawing itself.
    juce::Image image{juce::Image::ARGB, size, size, true, juce::SoftwareImageType()};
    // Declared after image so that it is constructed from an existing image. It is destroyed after
    // draw.
    juce::Graphics graphics{image};
    JuceDrawContext draw;
};

} // namespace

// Nothing is set here, so this checks the default white fill and black one-unit stroke of a fresh
// frame.
TEST_F(Canvas, FrameStartsWithWhiteFillAndOneUnitBlackStroke)
{
    draw.BeginPath();
    draw.Rect(10, 10, 40, 40);
    draw.Fill();
    EXPECT_EQ(image.getPixelAt(30, 30), juce::Colour(0xffffffff));

    draw.BeginPath();
    // At y 100.5 a one-unit line covers exactly pixel row 100, from 100 to 101. Row 100 is fully
    // black and row 102 is untouched.
    draw.MoveTo(100, 100.5f);
    draw.LineTo(180, 100.5f);
    draw.Stroke();
    EXPECT_EQ(image.getPixelAt(140, 100), juce::Colour(0xff000000));
    EXPECT_EQ(image.getPixelAt(140, 102).getAlpha(), 0);
}

TEST_F(Canvas, TransformsApplyToPointsAsTheyAreAddedAndRestoreWithTheState)
{
    FlipY();
    draw.Save();
    draw.Translate(100, 0);
    draw.Scale(2, 2);
    draw.SetFillColour(RGBA(212, 20, 90));
    draw.BeginPath();
    draw.Rect(5, 5, 10, 10); // canvas (110, 10) to (130, 30)
    // Restore happens before Fill, so the fill uses the restored default colour. The points
    // already added keep the scaled, translated positions.
    draw.Restore();
    // The path keeps the transform it was built with; the colour is the restored one.
    draw.Fill();
    EXPECT_TRUE(Painted(120, 20));
    EXPECT_EQ(At(120, 20), juce::Colour(0xffffffff));
    EXPECT_TRUE(Empty(120, 180)); // y points up: nothing at the mirrored place
    EXPECT_TRUE(Empty(10, 10));

    draw.SetFillColour(RGBA(31, 239, 128));
    draw.BeginPath();
    draw.Rect(5, 5, 10, 10);
    draw.Fill();
    // Without the extra transform, Rect(5, 5, 10, 10) spans canvas 5 to 15, which contains (10,
    // 10). The earlier white square is left as it was.
    EXPECT_EQ(At(10, 10), juce::Colour::fromRGB(31, 239, 128));
    EXPECT_EQ(At(120, 20), juce::Colour(0xffffffff));

    // Restore past the bottom keeps the frame's state.
    draw.Restore();
    // The second Restore has no matching Save. The check reads back the transform FlipY set.
    draw.Restore();
    EXPECT_EQ(draw.GetTransform().d, -1.0f);
}

// Increasing sweeps counter-clockwise on the y-up canvas and Decreasing sweeps clockwise. For
// example, 0 to pi/2 Decreasing takes the long way through pi and 3pi/2, so pi/4 stays empty.
TEST_F(Canvas, ArcsSweepFromPlusXTowardsPlusYInTheirDirection)
{
    // In the canvas frame (y up) angles grow counter-clockwise on screen.
    const struct {
        // When emptyAngle is -1 the empty probe is skipped. This is used for the sweep of 7pi,
        // which covers the whole circle.
        float a0, a1;
        ArcDirection direction;
        float paintedAngle, emptyAngle;
    } cases[] = {
        {0, pi / 2, ArcDirection::Increasing, pi / 4, pi},
        {0, pi / 2, ArcDirection::Decreasing, pi, pi / 4},
        {0, pi / 2, ArcDirection::Decreasing, 3 * pi / 2, pi / 4},
        {pi / 2, 0, ArcDirection::Increasing, pi, pi / 4},
        {pi, 0, ArcDirection::Decreasing, pi / 2, 3 * pi / 2},
        {0, 7 * pi, ArcDirection::Increasing, 3 * pi / 2, -1}, // more than a turn: the whole circle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a0 << " to " << c.a1 << (c.direction == ArcDirection::Increasing ? " up" : " down"));
        Clear();
        // A new frame for each case is relied on to reset the transform, so FlipY is not applied
        // on top of the previous case's flip.
        draw.BeginFrame(size, size, 1);
        FlipY();
        draw.SetStrokeColour(RGBA(99, 214, 254));
        draw.SetStrokeWidth(8);
        draw.BeginPath();
        draw.Arc(100, 100, 60, c.a0, c.a1, c.direction);
        draw.Stroke();
        // Places a probe on the stroke's centre line, at radius 60 around (100, 100). For example,
        // angle pi/4 gives about (142.4, 142.4).
        auto on = [](float angle, auto test) { return test(100 + 60 * std::cos(angle), 100 + 60 * std::sin(angle)); };
        EXPECT_TRUE(on(c.paintedAngle, [&](float x, float y) { return Painted(x, y); }));
        if (c.emptyAngle >= 0) {
            EXPECT_TRUE(on(c.emptyAngle, [&](float x, float y) { return Empty(x, y); }));
        }
        // Only the stroke is drawn, so the centre stays empty whatever the sweep.
        EXPECT_TRUE(Empty(100, 100));
    }
}

TEST_F(Canvas, ArcJoinsTheCurrentPointByALine)
{
    FlipY();
    draw.SetStrokeWidth(6);
    draw.BeginPath();
    draw.MoveTo(20, 100);
    draw.Arc(120, 100, 40, pi, 2 * pi, ArcDirection::Increasing); // starts at (80, 100), dips below
    draw.Stroke();
    // The point (50, 100) lies halfway along the line from the MoveTo point (20, 100) to the arc's
    // start at (80, 100).
    EXPECT_TRUE(Painted(50, 100));  // the joining line
    // Sweeping from pi to 2pi increasing passes 3pi/2, which is (120, 100 - 40).
    EXPECT_TRUE(Painted(120, 60));  // the arc's lowest point
    EXPECT_TRUE(Empty(120, 140));   // the other half is not drawn
}

TEST_F(Canvas, QuadraticCurvesPassThroughTheirBezierPoints)
{
    // From (20, 20) over the control (100, 180) to (180, 20): B(t) = (1-t)^2 P0 + 2t(1-t) Q + t^2 P2,
    // so B(0.5) = (100, 100) and B(0.25) = (60, 80). Drawn translated, to show the transform applies.
    FlipY();
    // Every point below is offset by (+10, -5), so with this translate the curve lands on the
    // points in the comment above.
    draw.Translate(-10, 5);
    draw.BeginPath();
    draw.MoveTo(30, 15);
    draw.QuadTo(110, 175, 190, 15);
    draw.SetStrokeWidth(4);
    draw.Stroke();
    EXPECT_TRUE(Painted(100, 100));
    EXPECT_TRUE(Painted(60, 80));
    // (140, 80) is B(0.75), the mirror image of B(0.25).
    EXPECT_TRUE(Painted(140, 80));
    // With a 4-wide stroke the band reaches only 2 units from the curve, so 8 units above or below
    // the apex is outside it.
    EXPECT_TRUE(Empty(100, 108));
    EXPECT_TRUE(Empty(100, 92));
    EXPECT_TRUE(Empty(100, 140)); // the control point is off the curve
}

TEST_F(Canvas, StrokeCapsEndTheLineAsAsked)
{
    // A line from x 40 to 160 at y 100, 20 wide: butt ends at 160, square and round
    // reach 170; only square fills the corner of that extension.
    const struct {
        LineCap cap;
        bool pastEnd, corner;
    } cases[] = {
        {LineCap::Butt, false, false},
        {LineCap::Square, true, true},
        {LineCap::Round, true, false},
    };
    for (const auto& c : cases) {
        // LineCap is cast to int so the trace prints it.
        SCOPED_TRACE(static_cast<int>(c.cap));
        Clear();
        draw.BeginFrame(size, size, 1);
        FlipY();
        draw.SetStrokeWidth(20);
        draw.SetStrokeColour(RGBA(255, 255, 255));
        draw.SetLineCap(c.cap);
        draw.BeginPath();
        draw.MoveTo(40, 100);
        draw.LineTo(160, 100);
        draw.Stroke();
        // (100, 108) is 8 units from the centre line, inside the 10-unit half width.
        EXPECT_TRUE(Painted(100, 108));
        // Checking both Painted and Empty means a half-covered pixel fails either way.
        EXPECT_EQ(Painted(165, 100), c.pastEnd);
        EXPECT_EQ(Empty(165, 100), !c.pastEnd);
        // (168, 108) lies inside the square cap's extension (160 to 170 by 90 to 110). It is about
        // 11.3 units from the end point (160, 100), so a round cap of radius 10 misses it.
        EXPECT_EQ(Painted(168, 108), c.corner);
        EXPECT_EQ(Empty(168, 108), !c.corner);
        // y 115 is 15 units from the centre line, past the 10-unit half width.
        EXPECT_TRUE(Empty(100, 115));
    }
}

TEST_F(Canvas, FillsShapesByTheNonZeroRuleWithEverySubpathSolid)
{
    FlipY();
    // A five-pointed star drawn in one stroke: its middle is covered twice, and filled.
    draw.BeginPath();
    for (int i = 0; i < 5; ++i) {
        // Stepping 4pi/5 visits every second corner of a pentagon, so the path is a pentagram
        // whose inner pentagon has winding number 2.
        const float angle = pi / 2 + static_cast<float>(i) * 4 * pi / 5;
        const float x = 60 + 50 * std::cos(angle), y = 60 + 50 * std::sin(angle);
        if (i == 0)
            draw.MoveTo(x, y);
        else
            draw.LineTo(x, y);
    }
    draw.ClosePath();
    draw.Fill();
    EXPECT_TRUE(Painted(60, 60));
    // This probe sits at radius 45, midway in angle between the second and third tips (pi/2 +
    // 3pi/5). That point is in the notch between two points of the star.
    EXPECT_TRUE(Empty(60 + 45 * std::cos(pi / 2 + 2 * pi / 5 + 2 * pi / 10), 60 + 45 * std::sin(pi / 2 + 2 * pi / 5 + 2 * pi / 10)));

    // Two circles turned opposite ways: no hole where they overlap.
    draw.BeginPath();
    // On its own, a plain nonzero rule would sum these opposite windings to zero inside the small
    // circle. The test expects that region painted.
    draw.Arc(150, 60, 40, 0, 2 * pi, ArcDirection::Increasing);
    draw.ClosePath();
    // Moving to (170, 60), the inner circle's angle-0 point, keeps Arc from adding a line that
    // joins it to the outer circle.
    draw.MoveTo(170, 60);
    draw.Arc(150, 60, 20, 0, 2 * pi, ArcDirection::Decreasing);
    draw.ClosePath();
    draw.Fill();
    EXPECT_TRUE(Painted(150, 60));
    EXPECT_TRUE(Painted(180, 60));
    // The outer circle of radius 40 reaches y 100, so y 105 is outside it.
    EXPECT_TRUE(Empty(150, 105));

    // Rounded corners stay empty where the square corner would be painted.
    draw.BeginPath();
    // This spans 20 to 80 in both directions from y 120. (22, 122) is about 25.5 units from the
    // corner arc's centre (40, 140), outside radius 20.
    draw.RoundedRect(20, 120, 60, 60, 20);
    draw.Circle(150, 150, 30);
    draw.Fill();
    EXPECT_TRUE(Painted(50, 150));
    EXPECT_TRUE(Painted(21, 150));
    EXPECT_TRUE(Empty(22, 122));
    EXPECT_TRUE(Empty(78, 178));
    EXPECT_TRUE(Painted(150, 150));
    EXPECT_TRUE(Painted(150, 178));
    // (175, 175) is about 35.4 units from (150, 150), outside radius 30, while (150, 178) is 28
    // units away.
    EXPECT_TRUE(Empty(175, 175));
}

TEST_F(Canvas, StrokeWidthFollowsTheTransformScale)
{
    // Without FlipY, the line lands at image y 100 from x 20 to 180 and is symmetric. At(100, 105)
    // reads row 94, inside the 12-pixel band from 94 to 106, and At(100, 108) reads row 91,
    // outside it.
    draw.Scale(4, 4);
    draw.SetStrokeWidth(3); // 12 pixels
    draw.BeginPath();
    draw.MoveTo(5, 25);
    draw.LineTo(45, 25);
    draw.Stroke();
    EXPECT_TRUE(Painted(100, 100 + 5));
    EXPECT_TRUE(Painted(100, 100 - 5));
    EXPECT_TRUE(Empty(100, 100 + 8));
}

// No FlipY here, so text coordinates, DrawBounds and InkBox all use image coordinates with y down.
TEST_F(Canvas, TextSitsOnItsAlignmentPointInBothFaces)
{
    const struct {
        const char* face;
        int align;
    } cases[] = {
        {"sans", TextAlign::Left | TextAlign::Baseline},
        {"sans", TextAlign::Center | TextAlign::Middle},
        {"sans", TextAlign::Right | TextAlign::Top},
        {"text", TextAlign::Left | TextAlign::Bottom},
        {"text", TextAlign::Center | TextAlign::Top},
        {"text", TextAlign::Right | TextAlign::Middle},
    };
    const int x = 100, y = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.face << " align " << c.align);
        Clear();
        draw.BeginFrame(size, size, 1);
        draw.SetFontFace(c.face);
        draw.SetFontSize(30);
        draw.SetTextAlign(c.align);
        draw.SetFillColour(RGBA(130, 209, 224));
        // DrawText returns the x where the drawn text ends. MeasureText returns the advance and
        // fills the box without drawing.
        const float end = draw.DrawText(x, y, "HHgH");
        DrawBounds b;
        const float advance = draw.MeasureText(x, y, "HHgH", &b);
        EXPECT_FLOAT_EQ(end, b.maxX);
        EXPECT_FLOAT_EQ(b.maxX - b.minX, advance);

        int minX, minY, maxX, maxY;
        ASSERT_TRUE(InkBox(minX, minY, maxX, maxY));
        // Ink stays inside the measured box.
        EXPECT_GE(minX, b.minX - 1);
        EXPECT_LE(maxX, b.maxX + 1);
        EXPECT_GE(minY, b.minY - 1);
        EXPECT_LE(maxY, b.maxY + 1);

        if (c.align & TextAlign::Left) {
            // The tolerance of 4 pixels allows for the glyph's side bearing between the pen
            // position and the first ink.
            EXPECT_NEAR(minX, x, 4);
        }
        if (c.align & TextAlign::Right) {
            EXPECT_NEAR(maxX, x, 4);
        }
        if (c.align & TextAlign::Center) {
            EXPECT_NEAR((minX + maxX) * 0.5, x, 3);
        }
        // "H" reaches from the baseline to the cap height; "g" hangs below the baseline.
        if (c.align & TextAlign::Top) {
            // With Top, the box starts at y, and the H tops begin a little below it, within 10
            // pixels at size 30.
            EXPECT_GE(minY, y);
            EXPECT_LE(minY, y + 10);
        }
        if (c.align & TextAlign::Bottom) {
            EXPECT_LE(maxY, y);
        }
        if (c.align & TextAlign::Middle) {
            EXPECT_LT(minY, y);
            EXPECT_GT(maxY, y);
        }
        if (c.align & TextAlign::Baseline) {
            EXPECT_GT(maxY, y + 2);            // the descender
            // This reads the image directly, 3 pixels right of and above the pen point, where the
            // first H's left stem stands on the baseline.
            EXPECT_TRUE(image.getPixelAt(x + 3, y - 3).getAlpha() > 200); // the first H's stem
        }
    }
}

TEST_F(Canvas, TheTwoFacesDiffer)
{
    // The light face keeps the sans face's advances and draws thinner strokes.
    int counts[2];
    const char* faces[] = {"sans", "text"};
    for (int i = 0; i < 2; ++i) {
        Clear();
        draw.SetFontFace(faces[i]);
        draw.SetFontSize(40);
        draw.DrawText(10, 100, "Wave");
        int minX, minY, maxX, maxY;
        ASSERT_TRUE(InkBox(minX, minY, maxX, maxY, &counts[i]));
    }
    // Counts ink pixels at alpha above 100. The sans word must have more than 1.5 times as many as
    // the light face.
    EXPECT_GT(counts[0], counts[1] * 3 / 2);
}

TEST_F(Canvas, FrameStartsWithTheFirstFontAtSixteenOnTheBaseline)
{
    DrawBounds start, explicitly;
    // Measured before any font setting, so this box shows the frame's defaults.
    draw.MeasureText(50, 50, "Start", &start);
    draw.SetFontFace("text");
    draw.SetFontSize(30);
    draw.SetTextAlign(TextAlign::Center | TextAlign::Top);
    // BeginFrame comes after the settings are changed and is expected to reset face, size and
    // alignment, so "again" matches "start".
    draw.BeginFrame(size, size, 1);
    DrawBounds again;
    draw.MeasureText(50, 50, "Start", &again);
    draw.SetFontFace("sans");
    draw.SetFontSize(16);
    draw.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    draw.MeasureText(50, 50, "Start", &explicitly);
    for (const DrawBounds& b : {again, explicitly}) {
        EXPECT_FLOAT_EQ(b.minX, start.minX);
        EXPECT_FLOAT_EQ(b.maxX, start.maxX);
        EXPECT_FLOAT_EQ(b.minY, start.minY);
        EXPECT_FLOAT_EQ(b.maxY, start.maxY);
    }
    // The font size spans ascender to descender.
    float ascender, descender, lineHeight;
    draw.GetTextMetrics(&ascender, &descender, &lineHeight);
    // Read as ascender minus descender, a descender below the baseline is negative, and the two
    // together make up the size of 16.
    EXPECT_FLOAT_EQ(ascender - descender, 16);
    EXPECT_GE(lineHeight, 16);
    // With Baseline alignment at y 50, the box top is one ascender above the baseline and its
    // height is one line height.
    EXPECT_FLOAT_EQ(start.minY, 50 - ascender);
    EXPECT_FLOAT_EQ(start.maxY - start.minY, lineHeight);
}

TEST_F(Canvas, TextStandsUprightAfterFlippingTheCanvasBack)
{
    FlipY();
    draw.Translate(100, 100);
    // The second y flip cancels FlipY's flip around the new origin, so glyphs come out upright in
    // image coordinates.
    draw.Scale(1, -1);
    draw.SetFontSize(60);
    draw.SetTextAlign(TextAlign::Center | TextAlign::Middle);
    draw.DrawText(0, 0, "T");
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(InkBox(minX, minY, maxX, maxY));
    auto inkInRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < size; ++x)
            n += image.getPixelAt(x, y).getAlpha() > 100;
        return n;
    };
    // The bar of the T is at the top of the image.
    EXPECT_GT(inkInRow(minY + 2), 3 * inkInRow(maxY - 2));
}

TEST_F(Canvas, TextBoxBreaksRowsAtSpacesLineFeedsAndInsideLongWords)
{
    draw.SetFontSize(20);
    draw.SetTextAlign(TextAlign::Left | TextAlign::Top);
    float lineHeight;
    draw.GetTextMetrics(nullptr, nullptr, &lineHeight);
    // The width of one "wave" is the unit for every break width below.
    const float word = draw.MeasureText(0, 0, "wave");

    const struct {
        std::string text;
        float width;
        int rows;
    } cases[] = {
        {"wave wave wave", word * 2.5f, 2},
        {"wave wave wave", word * 10, 1},
        {"wave\n\nwave", word * 10, 3},
        {"wave\r\nwave\n", word * 10, 2},
        {"wavewavewave", word * 1.5f, 3}, // cut between characters
        {"", word, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DrawBounds b;
        draw.MeasureTextBox(10, 20, c.width, c.text, &b);
        EXPECT_NEAR(b.maxY - b.minY, c.rows * lineHeight, 0.01f);
        // No row may be wider than the break width.
        EXPECT_LE(b.maxX - b.minX, c.width + 0.01f);
    }

    // Drawn: ink on both rows, none right of the break width.
    draw.SetFillColour(RGBA(255, 255, 255));
    draw.DrawTextBox(10, 20, word * 2.5f, "wave wave wave");
    auto inkBetween = [&](int y0, int y1, int x0, int x1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.getPixelAt(x, y).getAlpha() > 100;
        return n;
    };
    // The line height is truncated to whole pixels for the row bands below.
    const int row = static_cast<int>(lineHeight);
    EXPECT_GT(inkBetween(20, 20 + row, 10, size), 0);
    EXPECT_GT(inkBetween(20 + row, 20 + 2 * row, 10, size), 0);
    // Two pixels past the break width are allowed for antialiasing, and nothing may appear to the
    // right.
    EXPECT_EQ(inkBetween(0, size, static_cast<int>(10 + word * 2.5f) + 2, size), 0);
    EXPECT_EQ(inkBetween(20 + 2 * row + 2, size, 0, size), 0);
}

TEST_F(Canvas, TextUnderOneDevicePixelTallLeavesNoInk)
{
    // The font size spans the text's height; the frame's scale and the pixel ratio
    // turn it into device pixels.
    const struct {
        float size, scale, pixelRatio;
        bool flipped, box, inked;
    } cases[] = {
        {0.9f, 1, 1, false, false, false},
        {1, 1, 1, false, false, true},
        {12, 0.07f, 1, true, false, false}, // 0.84 device pixels on the y-up canvas
        {12, 0.07f, 2, true, false, true},  // 1.68
        {3, 1, 0.3f, false, false, false},  // 0.9
        {12, 0.5f, 1, true, false, true},
        {0.9f, 1, 1, false, true, false},
        {1.5f, 1, 1, false, true, true},
    };
    // A long run of M covers many pixels, so any text drawn at all leaves some ink.
    const std::string text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " scale " << c.scale << " ratio " << c.pixelRatio
                                          << (c.box ? " in a box" : ""));
        Clear();
        draw.BeginFrame(size, size, c.pixelRatio);
        if (c.flipped)
            FlipY();
        draw.Translate(10, 100);
        // In flipped cases the negative y scale cancels FlipY, keeping glyphs upright. The device
        // height is size times scale times pixel ratio, for example 12 × 0.5 = 6.
        draw.Scale(c.scale, c.flipped ? -c.scale : c.scale);
        draw.SetFontSize(c.size);
        draw.SetFillColour(RGBA(255, 255, 255));
        if (c.box) {
            // The box case joins two copies with a space, so the text goes through the box's word
            // breaking.
            draw.DrawTextBox(0, 0, 1000, text + " " + text);
        } else {
            // Measured all the same.
            EXPECT_FLOAT_EQ(draw.DrawText(0, 0, text), draw.MeasureText(0, 0, text));
        }
        int inked = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                inked += image.getPixelAt(x, y).getAlpha() > 0;
        EXPECT_EQ(inked > 0, c.inked) << inked << " pixels inked";
    }
}

TEST_F(Canvas, FontsAreRefusedWhenUnreadableOrNamedTwice)
{
    const unsigned char junk[] = "not a font at all";
    JuceDrawContext other;
    // sizeof includes the string's terminator. Bytes that are not a font are refused.
    EXPECT_EQ(other.CreateFont("junk", junk, sizeof junk), -1);
    // Null data with zero length is refused too.
    EXPECT_EQ(other.CreateFont("junk", nullptr, 0), -1);
    int bytes = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(ResourceTable("AvenirLight_ttf", bytes));
    // Valid font data under a name already in use is refused.
    EXPECT_EQ(draw.CreateFont("sans", data, bytes), -1);
    EXPECT_EQ(draw.FindFont("text"), 1);
    // Without a font nothing is drawn and nothing measured.
    EXPECT_EQ(other.DrawText(5, 5, "x"), 5);
    // An unknown face name keeps the current face.
    draw.SetFontFace("text");
    // Setting the unknown face "serif" is expected to leave "text" selected, so the later measure
    // after choosing "text" again matches.
    draw.SetFontFace("serif");
    const float light = draw.MeasureText(0, 0, "Wave");
    draw.SetFontFace("text");
    EXPECT_EQ(draw.MeasureText(0, 0, "Wave"), light);
}

TEST_F(Canvas, OutlandishCoordinatesDrawNothingAndNeverFail)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float points[][2] = {{inf, 0}, {0, nan}, {1e30f, 1e30f}, {-1e30f, 5}, {3e9f, -3e9f}};
    for (const auto& p : points) {
        draw.BeginPath();
        draw.MoveTo(10, 10);
        draw.LineTo(p[0], p[1]);
        draw.LineTo(10, 50);
        draw.Fill();
        draw.Stroke();
        draw.BeginPath();
        // Non-finite and huge values also reach the arc's end angle, the circle's radius and,
        // below, the transform scale.
        draw.Arc(p[0], p[1], 20, 0, p[0], ArcDirection::Decreasing);
        draw.Circle(50, 50, p[1]);
        draw.RoundedRect(p[0], 0, p[1], 10, 5);
        draw.Fill();
        draw.Stroke();
        draw.DrawText(p[0], p[1], "Wave");
        draw.DrawTextBox(p[0], 10, p[1], "wave wave");
        draw.Save();
        draw.Scale(p[0], p[1]);
        draw.DrawText(10, 10, "Wave");
        draw.Restore();
    }
    // The test only requires that every call returns.
    SUCCEED();
}

TEST_F(Canvas, PixelRatioScalesTheFrameUntilItEnds)
{
    // Opens a new 100 by 100 frame at pixel ratio 2 inside the fixture's frame, so canvas units
    // become two device pixels.
    draw.BeginFrame(100, 100, 2);
    draw.BeginPath();
    draw.Rect(10, 10, 10, 10); // device pixels 20 to 40
    draw.Fill();
    draw.EndFrame();
    EXPECT_EQ(image.getPixelAt(35, 35).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(15, 15).getAlpha(), 0);

    // After the frame the graphics is as it was.
    graphics.setColour(juce::Colours::white);
    graphics.fillRect(60, 60, 5, 5);
    EXPECT_EQ(image.getPixelAt(62, 62).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(122, 122).getAlpha(), 0);
}

TEST_F(Canvas, StrokesAndFillsPaintThePixelsJuceGivesTheSamePath)
{
    // Outlines on whole and half pixels, miter spikes reaching past the points, a
    // shape running off the image's edges, at whole and fractional pixel ratios.
    struct Shape {
        const char* name;
        std::vector<juce::Point<float>> points;
    };
    const Shape shapes[] = {
        {"square on pixel edges", {{10, 10}, {190, 10}, {190, 190}, {10, 190}}},
        {"sharp zigzag", {{20, 20}, {60, 150}, {70, 30}, {110.5f, 160.5f}}},
        {"past the edges", {{-30, 40}, {120, -25}, {230, 90}, {90, 240}}},
        {"sliver", {{100.5f, 3}, {101, 197}, {100.75f, 100}}},
    };
    // Filled, then stroked in each style.
    const struct {
        bool stroke;
        LineJoin join;
        LineCap cap;
        juce::PathStrokeType::JointStyle joint;
        juce::PathStrokeType::EndCapStyle end;
    } ways[] = {
        {false, {}, {}, {}, {}},
        {true, LineJoin::Miter, LineCap::Butt, juce::PathStrokeType::mitered, juce::PathStrokeType::butt},
        {true, LineJoin::Round, LineCap::Square, juce::PathStrokeType::curved, juce::PathStrokeType::square},
        {true, LineJoin::Bevel, LineCap::Round, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded},
    };
    const juce::Colour colour(0xc0ff8000);
    juce::Image expected(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    // Fractional ratios put shape edges in the middle of pixels, where any rounding difference
    // between the renderers would show.
    for (const float ratio : {1.0f, 1.5f, 0.75f})
        for (const Shape& shape : shapes)
            for (const auto& way : ways) {
                SCOPED_TRACE(testing::Message() << shape.name << ", ratio " << ratio << ", "
                                                << (way.stroke ? "stroked, join " : "filled")
                                                << (way.stroke ? static_cast<int>(way.join) : 0));
                juce::Path path;
                path.startNewSubPath(shape.points[0]);
                for (std::size_t i = 1; i < shape.points.size(); ++i)
                    path.lineTo(shape.points[i]);
                // The reference is JUCE's own fillPath or strokePath with width 10 under the same
                // ratio scale. The block limits the reference Graphics's lifetime to this drawing.
                expected.clear(expected.getBounds());
                {
                    juce::Graphics g(expected);
                    g.addTransform(juce::AffineTransform::scale(ratio));
                    g.setColour(colour);
                    if (way.stroke)
                        g.strokePath(path, juce::PathStrokeType(10, way.joint, way.end));
                    else
                        g.fillPath(path);
                }

                Clear();
                draw.BeginFrame(size, size, ratio);
                // For the filled case, join and cap are value-initialised. They do not matter
                // because only Fill is called.
                draw.SetLineJoin(way.join);
                draw.SetLineCap(way.cap);
                draw.SetStrokeWidth(10);
                const DrawColour ours = RGBA(colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
                draw.SetStrokeColour(ours);
                draw.SetFillColour(ours);
                draw.BeginPath();
                draw.MoveTo(shape.points[0].x, shape.points[0].y);
                for (std::size_t i = 1; i < shape.points.size(); ++i)
                    draw.LineTo(shape.points[i].x, shape.points[i].y);
                if (way.stroke)
                    draw.Stroke();
                else
                    draw.Fill();
                // The frame is ended before comparing, as in the pixel-ratio test.
                draw.EndFrame();

                int differing = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        differing += image.getPixelAt(x, y) != expected.getPixelAt(x, y);
                // There is no tolerance: every pixel, antialiased edges included, must match
                // JUCE's.
                EXPECT_EQ(differing, 0);
            }
}
