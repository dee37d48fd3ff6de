#pragma once

// The colours that node bodies and widgets share; alpha is chosen per use.

#include "draw/DrawContext.h"

namespace Palette {

inline DrawColour Panel(float alpha = 1) { return RGBAf(17 / 255.0f, 29 / 255.0f, 38 / 255.0f, alpha); }
inline DrawColour Outline(float alpha = 1) { return RGBAf(41 / 255.0f, 62 / 255.0f, 77 / 255.0f, alpha); }
// Curves, a lit button, the handle being dragged, live-value markers.
inline DrawColour Accent(float alpha = 1) { return RGBAf(212 / 255.0f, 20 / 255.0f, 90 / 255.0f, alpha); }
inline DrawColour Handle(float alpha = 1) { return RGBAf(31 / 255.0f, 239 / 255.0f, 128 / 255.0f, alpha); }
// An unlit button.
inline DrawColour Blue(float alpha = 1) { return RGBAf(0, 133 / 255.0f, 222 / 255.0f, alpha); }
// Titles, displayed values and labels.
inline DrawColour Text(float alpha = 1) { return RGBAf(130 / 255.0f, 209 / 255.0f, 224 / 255.0f, alpha); }
inline DrawColour White(float alpha = 1) { return RGBAf(1, 1, 1, alpha); }

} // namespace Palette
