/*
 * Holds three handle heights as fractions of the height and derives a quadratic Bezier that passes
 * through all three. The control point is solved so the curve meets the middle handle at t = ½.
 * The marker evaluates the same quadratic at the input value. A drag, through HandleDrag, picks
 * the handle under the press and then sets its value from the pointer's height alone.
 */
#include "ondrel/widgets/OndrelMapper.h"

#include "ondrel/widgets/ScaleClamp.h"

std::array<Vec2, 3> OndrelMapper::GetHandlePoints() const
{
    float w = float(_width), h = float(_height);
    // The middle x uses integer halving, so width 127 puts it at 63.
    return {Vec2(0, h * _values[0]), Vec2(float(_width / 2), h * _values[1]), Vec2(w, h * _values[2])};
}

Vec2 OndrelMapper::GetControlPoint() const
{
    float w = float(_width), h = float(_height);
    // A quadratic at t = ½ is (P0 + 2C + P2)/4, so C = 2M − (P0 + P2)/2. With values {0, 1, 0.6}
    // and height 128, C is (64, 217.6).
    return Vec2(float(2 * (_width / 2)) - w / 2, 2 * h * _values[1] - (h * _values[0] + h * _values[2]) / 2);
}

Vec2 OndrelMapper::GetMarkerPoint() const
{
    // With no source the input is 0 and the marker sits on the left handle.
    float v = ClampToUnit(_valueSource ? _valueSource() : 0);
    float h = float(_height), cy = GetControlPoint().y;
    // y is the Bernstein form with t = v. At v = 0.5 and the values above, y is 0.5·217.6 +
    // 0.25·76.8 = 128, which is the middle handle.
    return Vec2(float(_width) * v, (1 - v) * (1 - v) * h * _values[0] + 2 * (1 - v) * v * cy + v * v * h * _values[2]);
}

bool OndrelMapper::ProcessEvent(Event& event)
{
    Vec2 p = event.position - _position;
    auto grab = [&] {
        std::array<Vec2, 3> handles = GetHandlePoints();
        // Where handles overlap, the first one reached wins, in the order left, middle, right.
        for (int i = 0; i < 3; ++i) {
            if (HandleDrag::Reaches(handles[size_t(i)], p)) {
                _selected = i;
                return true;
            }
        }
        return false;
    };
    // The pointer's x plays no part.
    auto step = [&] { _values[size_t(_selected)] = ClampToUnit(p.y / float(_height)); };
    return _drag.ProcessEvent(event, grab, step);
}

void OndrelMapper::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    float w = float(_width), h = float(_height), width = 1 / info.zoom + 1;
    Vec2 start(0, h * _values[0]), end(w, h * _values[2]), control = GetControlPoint();
    // The quadratic as the cubic with the same shape.
    Vec2 c1 = start + (control - start) * (2.0f / 3), c2 = end + (control - end) * (2.0f / 3);
    vg.BeginPath();
    vg.MoveTo(start.x, start.y);
    vg.BezierTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    vg.SetStrokeWidth(width);
    vg.SetStrokeColour(RGBAf(1, 1, 1));
    vg.Stroke();
    std::array<Vec2, 3> handles = GetHandlePoints();
    for (int i = 0; i < 3; ++i) {
        vg.BeginPath();
        vg.Circle(handles[size_t(i)].x, handles[size_t(i)].y, 3);
        // The selected handle is highlighted only while a drag is under way.
        bool dragged = _drag.IsDragging() && i == _selected;
        vg.SetStrokeColour(dragged ? RGBA(212, 20, 90) : RGBA(31, 239, 128));
        vg.Stroke();
    }
    Vec2 marker = GetMarkerPoint();
    vg.BeginPath();
    vg.Circle(marker.x, marker.y, 6);
    vg.SetFillColour(RGBA(212, 20, 90));
    vg.Fill();
    vg.Restore();
}

Box OndrelMapper::GetBounds() { return Box(_position, _position + Vec2(float(_width), float(_height))); }
