/*
 * Draws the two display-only widgets, which read their values from their sources each time they
 * draw. The light fills a circle with the source's colour. The level meter draws one bar per value
 * the level function returns, and sizes its bounds by how many values there are.
 */
#include "ondrel/widgets/OndrelLevelMeter.h"
#include "ondrel/widgets/OndrelLight.h"
#include "ondrel/widgets/ScaleClamp.h"

#include <cmath>

namespace {

// Only NaN is replaced; infinities pass on to the colour unchanged.
float NumberOrZero(float value) { return std::isnan(value) ? 0.0f : value; }

} // namespace

void OndrelLight::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    vg.BeginPath();
    vg.Circle(_position.x, _position.y, _radius);
    const Vec3 colour = GetColour();
    vg.SetFillColour(RGBAf(NumberOrZero(colour.x), NumberOrZero(colour.y), NumberOrZero(colour.z), 1));
    vg.Fill();
    vg.Restore();
}

Box OndrelLight::GetBounds()
{
    return Box(_position - Vec2(_radius, _radius), _position + Vec2(_radius, _radius));
}

void OndrelLevelMeter::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    const std::vector<float> levels = _Levels();
    for (size_t i = 0; i < levels.size(); ++i) {
        // The clamped level sets both the bar's length and its colour: 0.25 gives a quarter-length
        // bar in (0.25, 0.75, 0).
        const float v = ClampToUnit(levels[i]);
        vg.BeginPath();
        // Bars start every 15 units and are 10 wide, so each gap is 5. A negative height makes the
        // bar extend the other way.
        vg.Rect(BarSpacing * float(i), 0, BarWidth, v * _height);
        vg.SetFillColour(RGBAf(v, 1 - v, 0, 1));
        vg.Fill();
    }
    vg.Restore();
}

Box OndrelLevelMeter::GetBounds()
{
    // With a negative height the box is inverted and holds no point.
    const float width = float(_Levels().size()) * _boundsWidthPerLevel;
    return Box(_position, _position + Vec2(width, _height));
}
