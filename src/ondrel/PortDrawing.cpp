/*
 * Draws ports, their labels and wires on the y-up patch canvas, and measures what a port covers.
 * Offset and Align keep a label's position and alignment in step for both Bounds and Label, and
 * UprightText flips text so it reads upright. Bounds and UprightText save and restore the drawing
 * state around their font and transform changes.
 */
#include "ondrel/PortDrawing.h"

#include <algorithm>
#include <cmath>

namespace PortDrawing {

namespace {

Vec2 Offset(LabelPlace place)
{
    switch (place) {
    case LabelRight: return Vec2(15, 0);
    case LabelLeft: return Vec2(-15, 0);
    case LabelBelow: break;
    }
    // Below means a negative y, since the canvas's y grows upward.
    return Vec2(0, -15);
}

int Align(LabelPlace place)
{
    switch (place) {
    case LabelRight: return TextAlign::Left | TextAlign::Middle;
    case LabelLeft: return TextAlign::Right | TextAlign::Middle;
    case LabelBelow: break;
    }
    return TextAlign::Center | TextAlign::Top;
}

void SetLabelFont(DrawContext& vg, LabelPlace place)
{
    vg.SetFontFace("sans");
    vg.SetFontSize(12);
    vg.SetTextAlign(Align(place));
}

} // namespace

Box Bounds(DrawContext& vg, Vec2 position, float radius, const std::string* label, LabelPlace place)
{
    // Example: radius 4 at (10, 20) gives the square from (6, 16) to (14, 24).
    Box box(position - Vec2(radius, radius), position + Vec2(radius, radius));
    if (label) {
        vg.Save();
        SetLabelFont(vg, place);
        DrawBounds text;
        vg.MeasureText(0, 0, *label, &text);
        vg.Restore();
        // Measured in the flipped frame the label is drawn in.
        Vec2 at = position + Offset(place);
        // The text is drawn with y flipped, so its measured vertical extent is negated and swapped
        // about the label's anchor.
        box = box.Union(Box(at + Vec2(text.minX, -text.maxY), at + Vec2(text.maxX, -text.minY)));
    }
    return box;
}

void UprightText(DrawContext& vg, Vec2 at, float size, int align, DrawColour colour, const std::string& text)
{
    vg.Save();
    vg.Translate(at.x, at.y);
    vg.Scale(1, -1);
    vg.SetFontFace("sans");
    vg.SetFontSize(size);
    vg.SetTextAlign(align);
    vg.SetFillColour(colour);
    vg.DrawText(0, 0, text);
    vg.Restore();
}

void Port(DrawContext& vg, float radius, float ringWidth, DrawColour ring)
{
    vg.BeginPath();
    // A ring at least as wide as the dot covers it, from the centre out to radius plus
    // half the width: a zoomed-out patch draws that disc, one fill instead of a fill
    // and a stroke.
    if (ringWidth >= 2 * radius) {
        // Example: radius 2 and ring width 4 give one disc of radius 4, which is the ring's outer
        // edge.
        vg.Circle(0, 0, radius + ringWidth / 2);
        vg.SetFillColour(ring);
        vg.Fill();
        return;
    }
    vg.Circle(0, 0, radius);
    vg.SetFillColour(RGBA(0, 0, 0));
    vg.Fill();
    vg.SetStrokeColour(ring);
    vg.SetStrokeWidth(ringWidth);
    vg.Stroke();
}

void Label(DrawContext& vg, const std::string& label, LabelPlace place)
{
    UprightText(vg, Offset(place), 12, Align(place), RGBA(130, 209, 224), label);
}

void Wire(DrawContext& vg, const Box& view, Vec2 a, Vec2 b, bool poly, float zoom, float level, float& smoothed)
{
    // The control points sit a third of the horizontal gap out from each end, so the wire leaves a
    // and enters b horizontally.
    float v = std::fabs(a.x - b.x) * 0.33f;
    Vec2 c1(a.x + v, a.y);
    Vec2 c2(b.x - v, b.y);
    Box box;
    box.Add(a);
    box.Add(c1);
    box.Add(c2);
    box.Add(b);
    // Culled by the box of the curve's control points, which holds the whole curve.
    if (box.IntersectWith(view).IsEmpty())
        return;
    vg.BeginPath();
    vg.MoveTo(a.x, a.y);
    vg.BezierTo(c1.x, c1.y, c2.x, c2.y, b.x, b.y);
    vg.SetStrokeWidth(1 / zoom + (poly ? 5 : 3));
    DrawColour colour = RGBA(255, 255, 255);
    if (!std::isnan(level)) {
        // An infinite level counts as full; any other level counts by its magnitude, clamped to 1.
        float u = std::isinf(level) ? 1.0f : std::clamp(std::fabs(level), 0.0f, 1.0f);
        // Example: smoothed 0 and level 0.5 give 0.1, then 0.18 on the next frame. A NaN level
        // leaves smoothed untouched and draws the wire white.
        smoothed = 0.2f * u + 0.8f * smoothed;
        DrawColour blue = RGBA(0, 133, 222), pink = RGBA(212, 20, 90);
        colour = RGBAf(blue.r * (1 - smoothed) + pink.r * smoothed, blue.g * (1 - smoothed) + pink.g * smoothed,
                       blue.b * (1 - smoothed) + pink.b * smoothed);
    }
    vg.SetStrokeColour(colour);
    vg.Stroke();
}

} // namespace PortDrawing
