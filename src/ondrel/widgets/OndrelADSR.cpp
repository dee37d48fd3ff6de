/*
 * Works out and draws the envelope outline. ShapeOf places the stage ends on a timeline where
 * attack, decay and release take their own lengths and sustain takes one unit, scaled to the
 * widget width. Draw asks the source for the four values on every frame, passes them through
 * ShapeOf, and strokes one path through the resulting corners. A source must be set before the
 * first draw.
 */
#include "ondrel/widgets/OndrelADSR.h"

#include "ondrel/widgets/Palette.h"
#include "util/Assert.h"

#include <algorithm>
#include <cmath>

namespace {

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }
// Negative and non-finite times both become 0, so the timeline total is always at least the one
// sustain unit.
float Time(float value) { return std::max(Finite(value), 0.0f); }

} // namespace

OndrelADSR::Shape OndrelADSR::ShapeOf(float attack, float decay, float sustain, float release, float width, float height)
{
    const float a = Time(attack), d = Time(decay), r = Time(release);
    // Huge finite times could still overflow the sum; the sustain unit keeps it at least 1.
    const float total = std::min(a + d + 1 + r, 3.0e38f);
    Shape shape;
    // For example, a 1, d 1, r 2 and width 100 give total 5, attackX 20, decayX 40 and sustainX
    // 60, so release runs from 60 to 100.
    shape.attackX = a / total * width;
    // The min keeps each ratio at or below 1 when the total was capped at 3e38.
    shape.decayX = std::min(a + d, total) / total * width;
    shape.sustainX = std::min(a + d + 1, total) / total * width;
    shape.sustainY = Finite(sustain) * height;
    return shape;
}

void OndrelADSR::Draw(DrawContext& vg, const DrawInfo& info)
{
    Assert(_envelopeSource);
    vg.Save();
    vg.Translate(_position.x + 7, _position.y + 5);
    vg.Scale(0.9f, 0.8f);
    float a = 0, d = 0, s = 0, r = 0;
    _envelopeSource(&a, &d, &s, &r);
    const float w = float(_width), h = float(_height);
    const Shape shape = ShapeOf(a, d, s, r, w, h);
    vg.SetLineCap(LineCap::Round);
    vg.SetLineJoin(LineJoin::Round);
    vg.BeginPath();
    vg.MoveTo(0, 0);
    // The attack rises from the zero level at x 0 to full height h at attackX, bowed by a control
    // point at 0.2 of the way along and 0.6 of the height.
    vg.QuadTo(0.2f * shape.attackX, 0.6f * h, shape.attackX, h);
    vg.QuadTo(shape.attackX, shape.sustainY, shape.decayX, shape.sustainY);
    vg.LineTo(shape.sustainX, shape.sustainY);
    // Release falls from the sustain level back to 0 at the full width w.
    vg.QuadTo(shape.sustainX, 0, w, 0);
    vg.SetStrokeColour(Palette::Accent());
    // At zoom 1 this is 2 units; as zoom grows it approaches 1.
    vg.SetStrokeWidth(1 / info.zoom + 1);
    vg.Stroke();
    vg.Restore();
}
