/*
 * Strokes the plus and cross marks through StrokeLines, and draws the delay's z label as text.
 */
#include "ondrel/widgets/SymbolWidgets.h"

#include <cmath>

namespace {

// Each arm of the plus and the cross is 10 long.
const float armEnd = 10 / std::sqrt(2.0f);

void StrokeLines(DrawContext& vg, const DrawInfo& info, std::initializer_list<float> lines)
{
    // A zero or negative zoom counts as 1; the line is one unit plus one screen pixel wide.
    const float zoom = info.zoom > 0 ? info.zoom : 1;
    vg.BeginPath();
    vg.SetStrokeColour(RGBAf(1, 1, 1, 1));
    vg.SetStrokeWidth(1 + 1 / zoom);
    // Each four numbers make one segment, from (p0, p1) to (p2, p3); leftover numbers are ignored.
    for (const float* p = lines.begin(); p + 4 <= lines.end(); p += 4) {
        vg.MoveTo(p[0], p[1]);
        vg.LineTo(p[2], p[3]);
    }
    vg.Stroke();
}

} // namespace

void PlusWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    const float d = armEnd;
    StrokeLines(vg, info, {-d, 0, d, 0, 0, d, 0, -d});
}

void CrossWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    const float d = armEnd;
    StrokeLines(vg, info, {-d, -d, d, d, -d, d, d, -d});
}

void ZWidget::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    // Text stands upright on the canvas, whose y points up.
    vg.Scale(1, -1);
    vg.SetFillColour(RGBAf(1, 1, 1, 1));
    vg.SetTextAlign(TextAlign::Center | TextAlign::Middle);
    vg.DrawText(0, 0, "z");
    // The smaller superscript is placed in the scaled frame: (15, -10) there is (10.5, -7) before
    // the scaling.
    vg.Scale(0.7f, 0.7f);
    vg.DrawText(15, -10, "-1");
    vg.Restore();
}
