#pragma once

// Level bars side by side, one per value of a node's function, growing from green at
// 0 to red at 1.

#include "ondrel/OndrelWidget.h"

#include <functional>
#include <vector>

class OndrelLevelMeter : public OndrelWidget {
public:
    using LevelSource = std::function<std::vector<float>()>;

    static constexpr float BarWidth = 10;
    static constexpr float BarSpacing = 15;

    // The lower left corner of the first bar.
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    // Asks the level function for the number of bars.
    Box GetBounds() override;

    void SetLevels(LevelSource levels) { _levels = std::move(levels); }
    // The length of a full bar; bars grow downwards when it is negative.
    void SetHeight(float height) { _height = height; }
    float GetHeight() const { return _height; }

private:
    std::vector<float> _Levels() const { return _levels ? _levels() : std::vector<float>(); }

    Vec2 _position;
    float _boundsWidthPerLevel = BarWidth;
    float _height = 160;
    LevelSource _levels;
};
