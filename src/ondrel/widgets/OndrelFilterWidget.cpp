/*
 * Maps the filter cutoff onto a logarithmic x axis and the resonance onto y, so that a single
 * handle carries both. FrequencyToX and GetHandlePosition prefer the live sources when they are
 * set. A drag, through HandleDrag, accumulates pointer motion into the widget's own frequency and
 * resonance. Draw strokes the response curve through the handle's position.
 */
#include "ondrel/widgets/OndrelFilterWidget.h"

#include "ondrel/widgets/ScaleClamp.h"

#include <cmath>

float OndrelFilterWidget::XOf(float frequency)
{
    float f = ClampOnScale(frequency, MinFrequency, MaxFrequency);
    // x is 128·ln f / ln 18000 − 20. So 18000 gives 108, 10000 about 100.3, and 20 about 19.1.
    return Width * std::log(f) / std::log(MaxFrequency) - 20;
}

float OndrelFilterWidget::FrequencyToX()
{
    float f = _frequency;
    // A source with nothing from the engine yet reads the 0 its buffer was made with.
    if (_frequencySource && (!_frequencyReported || _frequencyReported()))
        _frequencySource(&f);
    return XOf(f);
}

void OndrelFilterWidget::SetFrequencyFromX(float x)
{
    // This is the inverse of XOf. The clamp pins an x beyond either end of the scale to 20 or
    // 18000.
    float f = std::exp(std::log(MaxFrequency) * (x + 20) / Width);
    _frequency = ClampOnScale(f, MinFrequency, MaxFrequency);
}

Vec2 OndrelFilterWidget::GetHandlePosition()
{
    float r = _resonance;
    if (_resonanceSource)
        _resonanceSource(&r);
    // Clamped resonance from 0 to 1 puts the handle between the middle (y 48) and the top edge (y
    // 96).
    return Vec2(FrequencyToX(), Height / 2 * (ClampToUnit(r) + 1));
}

bool OndrelFilterWidget::ProcessEvent(Event& event)
{
    Vec2 p = event.position - _position;
    auto grab = [&] {
        if (!HandleDrag::Reaches(GetHandlePosition(), p))
            return false;
        _lastPoint = p;
        // _dragX starts at the shown frequency's x and then adds up the raw motion. Past the end
        // of the scale it keeps growing while the frequency stays clamped, so coming back needs
        // the same distance.
        _dragX = FrequencyToX();
        return true;
    };
    auto step = [&] {
        Vec2 d = p - _lastPoint;
        // Holding Shift scales each step to a tenth, for fine changes to both values.
        if (event.modifiers & ShiftModifier)
            d = d * 0.1f;
        // 100 units of vertical motion sweep the whole resonance range.
        _resonance = ClampToUnit(_resonance + d.y / 100);
        _dragX += d.x;
        SetFrequencyFromX(_dragX);
        _lastPoint = p;
    };
    return _drag.ProcessEvent(event, grab, step);
}

void OndrelFilterWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    Vec2 h = GetHandlePosition();
    float middle = Height / 2, width = 1 / info.zoom + 1;
    vg.BeginPath();
    vg.MoveTo(0, middle);
    // The curve runs flat from the left edge at mid-height, peaks at the handle, then drops to y 0
    // twenty units to its right.
    vg.BezierTo(h.x - 10, middle, h.x - 5, h.y, h.x, h.y);
    vg.BezierTo(h.x + 5, h.y, h.x + 10, middle, h.x + 20, 0);
    vg.SetStrokeWidth(width);
    vg.SetStrokeColour(RGBAf(1, 1, 1));
    vg.Stroke();
    vg.BeginPath();
    vg.Circle(h.x, h.y, 3);
    vg.SetStrokeColour(RGBA(31, 239, 128));
    vg.Stroke();
    vg.Restore();
}

Box OndrelFilterWidget::GetBounds() { return Box(_position, _position + Vec2(Width, Height)); }
