#pragma once

// The envelope drawing of the "ADSR" node: attack, decay, a sustain stage of one time
// unit and release, from four values that a source gives every frame.

#include "ondrel/OndrelWidget.h"

#include <functional>

class OndrelADSR : public OndrelWidget {
public:
    // Writes attack, decay, sustain and release.
    using EnvelopeSource = std::function<void(float*, float*, float*, float*)>;

    OndrelADSR(int width, int height) : _width(width), _height(height) {}

    void SetEnvelopeSource(EnvelopeSource source) { _envelopeSource = std::move(source); }

    // The corners of the drawn envelope in the widget's frame before the drawing's own
    // scale: the ends of attack, decay and sustain along x, and the sustain level.
    struct Shape {
        float attackX = 0, decayX = 0, sustainX = 0, sustainY = 0;
    };
    // Times below zero count as zero, and values that are not finite as zero, so the
    // drawing never divides by zero or draws NaN.
    static Shape ShapeOf(float attack, float decay, float sustain, float release, float width, float height);

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override { return Box(_position, _position + Vec2(float(_width), float(_height))); }

private:
    Vec2 _position;
    int _width;
    int _height;
    EnvelopeSource _envelopeSource;
};
