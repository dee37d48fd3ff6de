#pragma once

// A transfer curve drawn by three handles: the values at the left end, the middle and
// the right end, each a fraction of the height. The curve is the quadratic Bezier that
// passes through all three, as the engine's mapper computes it.

#include "ondrel/OndrelWidget.h"
#include "ondrel/widgets/HandleDrag.h"

#include <array>
#include <functional>

class OndrelMapper : public OndrelWidget {
public:
    using Values = std::array<float, 3>;

    const Values& GetValues() const { return _values; }
    void SetValues(const Values& values) { _values = values; }
    // The input value to mark on the curve.
    void SetValueSource(std::function<float()> source) { _valueSource = std::move(source); }
    // Called after every drag step.
    void SetOnChange(std::function<void()> onChange) { _drag.SetOnChange(std::move(onChange)); }
    int GetSelected() const { return _selected; }

    // Widget-local handle points at x = 0, the middle and the right end.
    std::array<Vec2, 3> GetHandlePoints() const;
    // Where the curve's control point lies, widget-local.
    Vec2 GetControlPoint() const;
    // The point the engine computes for the present input, widget-local.
    Vec2 GetMarkerPoint() const;

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override;

private:
    Vec2 _position;
    int32_t _width = 128;
    int32_t _height = 128;
    Values _values{0, 1, 0.6f};
    int _selected = 0;
    std::function<float()> _valueSource;
    HandleDrag _drag;
};
