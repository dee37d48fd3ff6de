#pragma once

// Control points of a piecewise-linear curve, placed, moved and removed by hand. Points
// are normalised (0 to 1 over the editor's width and height) and kept in ascending x;
// points of equal x keep the order they were placed in, so the curve drawn here is the
// curve built from this order.

#include "ondrel/OndrelWidget.h"

#include <functional>
#include <vector>

class OndrelSplineEditor : public OndrelWidget {
public:
    std::vector<Vec2> GetControlPoints() const { return _controlPoints; }
    // Sorts by x, keeping the given order among points of equal x. Calls no callback.
    void SetControlPoints(std::vector<Vec2> points);
    // The index of the last point within 10 units of the widget-local point, or -1.
    int FindControlPoint(Vec2 point) const;
    // Inserts after every point of smaller or equal x; returns the new index.
    int AddControlPoint(Vec2 point);
    void RemoveControlPoint(int index);

    void SetSize(float width, float height);
    Vec2 GetSize() const { return Vec2(_width, _height); }
    // Called after every addition or removal of a point.
    void SetOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }
    // The (input, output) pair the engine computes now.
    void SetCurrentPoint(std::function<Vec2()> currentPoint) { _currentPoint = std::move(currentPoint); }
    int GetSelected() const { return _selected; }

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    bool Contains(Vec2 point) override;
    Box GetBounds() override;

private:
    int _Insert(Vec2 normalised);

    Vec2 _position;
    std::vector<Vec2> _controlPoints;
    std::function<void()> _onChange;
    std::function<Vec2()> _currentPoint;
    float _width = 400;
    float _height = 148;
    int _selected = -1;
    bool _dragging = false;
};
