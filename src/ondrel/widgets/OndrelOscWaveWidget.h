#pragma once

// The oscillator's wave button: shows one of the four wave pictures and steps to the
// next on every press, whatever the mouse button.

#include "ondrel/OndrelWidget.h"

#include <functional>

class OndrelOscWaveWidget : public OndrelWidget {
public:
    static constexpr int WaveCount = 4;
    static constexpr float Width = 50, Height = 30;

    // Called after a press stepped the shown wave, or SetWave changed it.
    void SetOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }
    // Shows the wave and reports the change; an equal wave does nothing.
    void SetWave(int wave);
    // Shows the wave without reporting it: for an owner that already holds it.
    void ShowWave(int wave) { _wave = wave; }
    int GetWave() const { return _wave; }

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override { return Box(_position, _position + Vec2(Width, Height)); }

private:
    Vec2 _position;
    std::function<void()> _onChange;
    int _wave = 0;
};
