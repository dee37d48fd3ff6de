/*
 * Shows the chosen oscillator wave as a small line drawing on a panel. Each press inside the panel
 * steps the wave index and wraps around. SetWave is the single path that changes the index, and it
 * calls the change callback only when the value really changes. Draw builds one path according to
 * the index and strokes it in the accent colour.
 */
#include "ondrel/widgets/OndrelOscWaveWidget.h"

#include "ondrel/widgets/Palette.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

void OndrelOscWaveWidget::SetWave(int wave)
{
    // Setting the current wave again leaves the callback uncalled.
    if (wave == _wave)
        return;
    _wave = wave;
    if (_onChange)
        _onChange();
}

bool OndrelOscWaveWidget::ProcessEvent(Event& event)
{
    if (!event.Is(EventType::MouseDown) || !Contains(event.position))
        return false;
    // From the last wave the index wraps back to 0.
    SetWave((_wave + 1) % WaveCount);
    return true;
}

void OndrelOscWaveWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    vg.RoundedRect(0, 0, Width, Height, 9);
    vg.SetFillColour(Palette::Panel());
    vg.Fill();

    vg.BeginPath();
    // The first point of the list starts the path and each later one adds a line; an empty list
    // adds nothing.
    auto polyline = [&vg](std::initializer_list<Vec2> points) {
        bool first = true;
        for (Vec2 p : points) {
            if (first)
                vg.MoveTo(p.x, p.y);
            else
                vg.LineTo(p.x, p.y);
            first = false;
        }
    };
    switch (_wave) {
    case 0:
        // One period in 40 steps around y 15; the period's end point is left out.
        vg.MoveTo(5, 15);
        for (int i = 0; i < 40; ++i)
            vg.LineTo(5 + float(i), 15 * (1 + 0.6f * std::sin(float(i) * std::numbers::pi_v<float> / 20)));
        break;
    // A step shape: low at 24 until x 25, then high at 6, starting and ending at mid-height.
    case 1: polyline({{5, 15}, {5, 24}, {25, 24}, {25, 6}, {45, 6}, {45, 15}}); break;
    // Straight lines through a low point at x 12.5 and a high point at x 37.5.
    case 2: polyline({{5, 15}, {12.5f, 24}, {37.5f, 6}, {45, 15}}); break;
    // A single ramp from low at x 5 to high at x 45.
    case 3: polyline({{5, 15}, {5, 24}, {45, 6}, {45, 15}}); break;
    // Any other value leaves the path empty, so only the panel appears.
    default: break;
    }
    vg.SetStrokeColour(Palette::Accent());
    vg.SetStrokeWidth(1 / info.zoom + 1);
    vg.Stroke();
    vg.Restore();
}
