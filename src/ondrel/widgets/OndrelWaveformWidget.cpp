/*
 * Draws a scrolling envelope for each voice from samples drained out of a tap. For each voice,
 * Draw calls DrawChannel, which drains the voice through ReadChannel and advances its sample
 * clock. It then drops points older than five seconds, appends the frame's clamped minimum and
 * maximum, and strokes the lows and the highs as two lines.
 */
#include "ondrel/widgets/OndrelWaveformWidget.h"

#include "audio2/SgDisplayNodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

std::shared_ptr<OndrelWaveformWidget::_History> OndrelWaveformWidget::GetHistory(int voice)
{
    // The list grows to hold the index; new slots start empty and get a history the first time
    // they are asked for.
    if (_histories.size() < size_t(voice) + 1)
        _histories.resize(size_t(voice) + 1);
    auto& history = _histories[size_t(voice)];
    if (!history)
        history = std::make_shared<_History>();
    return history;
}

OndrelWaveformWidget::Reading OndrelWaveformWidget::ReadChannel(int voice)
{
    _samples.clear();
    if (_tap)
        _tap->Read(voice, _samples);
    Reading reading{FLT_MAX, -FLT_MAX, 0};
    for (float s : _samples) {
        if (!std::isfinite(s))
            continue;
        reading.min = std::min(reading.min, s);
        reading.max = std::max(reading.max, s);
    }
    _History& history = *GetHistory(voice);
    // The clock advances by every sample, finite or not: 441 samples add 0.01 s.
    history.time += double(_samples.size()) / ClockRate;
    reading.time = history.time;
    return reading;
}

void OndrelWaveformWidget::DropOlderThan(std::vector<Vec2>& points, double time)
{
    std::erase_if(points, [time](Vec2 p) { return double(p.x) < time; });
}

void OndrelWaveformWidget::DrawChannel(DrawContext& vg, int voice)
{
    const Reading reading = ReadChannel(voice);
    _History& history = *GetHistory(voice);
    DropOlderThan(history.lows, reading.time - Window);
    DropOlderThan(history.highs, reading.time - Window);
    // A frame without samples adds nothing, so the history stays bounded while no
    // audio runs; samples all beyond one edge record that edge.
    if (reading.min <= reading.max) {
        const float t = float(reading.time);
        history.lows.push_back(Vec2(t, std::clamp(reading.min, -1.0f, 1.0f)));
        history.highs.push_back(Vec2(t, std::clamp(reading.max, -1.0f, 1.0f)));
    }
    if (history.lows.empty())
        return;
    const float newest = history.lows.back().x;
    // The newest time maps to x 0 and older times lie to the right, with Window seconds spanning
    // the width: at width 300, a point 2.5 s old sits at 150. Values from -1 to 1 span 0 to the
    // height.
    auto place = [&](Vec2 p) { return Vec2((newest - p.x) * _width / float(Window), _height * 0.5f * (p.y + 1)); };
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    for (size_t i = 0; i < history.lows.size(); ++i) {
        const Vec2 p = place(history.lows[i]);
        i == 0 ? vg.MoveTo(p.x, p.y) : vg.LineTo(p.x, p.y);
    }
    // The highs are walked newest first and start with their own MoveTo, so they form a second
    // line rather than closing an outline.
    for (size_t i = history.highs.size(); i-- > 0;) {
        const Vec2 p = place(history.highs[i]);
        i + 1 == history.highs.size() ? vg.MoveTo(p.x, p.y) : vg.LineTo(p.x, p.y);
    }
    vg.SetStrokeColour(RGBAf(1, 1, 1, 1));
    vg.SetStrokeWidth(1);
    vg.Stroke();
    vg.Restore();
}

void OndrelWaveformWidget::Draw(DrawContext& vg, const DrawInfo&)
{
    if (!_tap)
        return;
    const int voices = _tap->GetVoiceCount();
    for (int v = 0; v < voices; ++v)
        DrawChannel(vg, v);
}
