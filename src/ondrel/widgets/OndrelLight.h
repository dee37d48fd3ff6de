#pragma once

// A round lamp whose colour a node's function gives each time it is drawn.

#include "ondrel/OndrelWidget.h"

#include <functional>

class OndrelLight : public OndrelWidget {
public:
    using ColourSource = std::function<Vec3()>;

    // The centre of the lamp.
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    bool Contains(Vec2 point) override { return (point - _position).GetLength() < _radius; }
    Box GetBounds() override;

    // Red, green and blue, nominally 0 to 1; a channel that is not a number is drawn as 0.
    void SetColour(ColourSource colour) { _colour = std::move(colour); }
    Vec3 GetColour() const { return _colour ? _colour() : Vec3(); }
    void SetRadius(float radius) { _radius = radius; }
    float GetRadius() const { return _radius; }

private:
    Vec2 _position;
    ColourSource _colour;
    float _radius = 5;
};
