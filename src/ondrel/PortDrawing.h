#pragma once

// Drawing shared by the model's widgets: ports, labels, bounds, wires and upright text.

#include "draw/DrawContext.h"
#include "geom/Box.h"

#include <string>

namespace PortDrawing {

enum LabelPlace { LabelRight, LabelLeft, LabelBelow };

// The square around the port circle, joined with the label's text box when given.
Box Bounds(DrawContext& vg, Vec2 position, float radius, const std::string* label, LabelPlace place);
// Text standing upright on the y-up canvas, in the font "sans".
void UprightText(DrawContext& vg, Vec2 at, float size, int align, DrawColour colour, const std::string& text);
// A port at the frame's origin: a black dot ringed in `ring`, the ring's stroke
// ringWidth wide and centred on the dot's edge.
void Port(DrawContext& vg, float radius, float ringWidth, DrawColour ring);
// Drawn in the port's frame.
void Label(DrawContext& vg, const std::string& label, LabelPlace place);
// A wire from a to b leaving and entering horizontally, coloured by the smoothed level.
void Wire(DrawContext& vg, const Box& view, Vec2 a, Vec2 b, bool poly, float zoom, float level, float& smoothed);

} // namespace PortDrawing
