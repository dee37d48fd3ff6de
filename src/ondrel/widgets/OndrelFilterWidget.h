#pragma once

// The filter's response curve: a flat pass band rising to a resonance peak at the
// cutoff. One handle sets both: dragging right raises the cutoff along a logarithmic
// scale, dragging up raises the resonance.

#include "ondrel/OndrelWidget.h"
#include "ondrel/widgets/HandleDrag.h"

#include <functional>

class OndrelFilterWidget : public OndrelWidget {
public:
    static constexpr float Width = 128, Height = 96;
    static constexpr float MinFrequency = 20, MaxFrequency = 18000;

    // A source may replace the value shown with a live one.
    using Source = std::function<void(float*)>;

    void SetFrequencySource(Source source) { _frequencySource = std::move(source); }
    void SetResonanceSource(Source source) { _resonanceSource = std::move(source); }
    // Whether the frequency source shows a value the engine made yet; until it does, the
    // handle shows, and a drag starts from, the widget's own frequency instead.
    void SetFrequencyReported(std::function<bool()> reported) { _frequencyReported = std::move(reported); }
    // Called after every drag step.
    void SetOnChange(std::function<void()> onChange) { _drag.SetOnChange(std::move(onChange)); }

    float GetFrequency() const { return _frequency; }
    float GetResonance() const { return _resonance; }
    void SetFrequency(float frequency) { _frequency = frequency; }
    void SetResonance(float resonance) { _resonance = resonance; }

    // Widget-local x of a frequency, clamped to the scale.
    static float XOf(float frequency);
    // Widget-local x of the shown frequency.
    float FrequencyToX();
    void SetFrequencyFromX(float x);
    Vec2 GetHandlePosition();

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override;

private:
    Source _frequencySource;
    Source _resonanceSource;
    std::function<bool()> _frequencyReported;
    Vec2 _position;
    float _frequency = 10000;
    float _resonance = 0;
    HandleDrag _drag;
    Vec2 _lastPoint;
    float _dragX = 0;
};
