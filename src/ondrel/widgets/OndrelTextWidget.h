#pragma once

// Text on the canvas: a text display that node kinds feed from a function (notes,
// values, random seeds), and the handle that sets a note's width by dragging.

#include "ondrel/OndrelWidget.h"
#include "ondrel/StateManager.h"

#include <functional>
#include <string>

class OndrelTextWidget : public OndrelWidget {
public:
    using TextSource = std::function<std::string()>;

    void SetPosition(Vec2 position) override { _position = position; }
    // The left end of the first line, at the line's vertical middle.
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event&) override { return false; }
    // Lays the text out and keeps the area it covers for GetBounds.
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    // Empty until the first layout.
    Box GetBounds() override { return _bounds; }

    // Asked for the text at every layout and drawing; no source shows nothing.
    void SetText(TextSource text) { _text = std::move(text); }
    void SetColour(Vec3 colour) { _colour = colour; }
    Vec3 GetColour() const { return _colour; }
    // Lines break at this width; 0, less or not a number is one unbroken line.
    void SetWrapWidth(float width) { _wrapWidth = width; }
    float GetWrapWidth() const { return _wrapWidth; }
    void SetFont(const std::string& font) { _font = font; }
    const std::string& GetFont() const { return _font; }

private:
    // Moves to the anchor and sets the font, with y flipped so that the text stands upright.
    void _SetTextStyle(DrawContext& vg) const;
    bool _Wraps() const { return _wrapWidth > 0; }
    std::string _CurrentText() const { return _text ? _text() : std::string(); }

    Box _bounds;
    Vec2 _position;
    TextSource _text;
    Vec3 _colour{1, 1, 1};
    float _wrapWidth = 0;
    std::string _font = "sans";
};

// A frame around a note with a handle in the middle of its right edge; dragging the
// handle calls the resize function with the new width, at least 40. The whole drag is
// one history step: each move first returns to the state of the press.
class OndrelTextResizeWidget : public OndrelWidget {
public:
    using ResizeFunction = std::function<void(float width)>;

    static constexpr float MinimumWidth = 40;
    // A press closer than this to the handle starts a drag.
    static constexpr float GrabDistance = 20;

    void SetPosition(Vec2 position) override { _position = position; }
    // The lower left corner of the frame.
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;

    void SetWidth(float width) { _width = width; }
    float GetWidth() const { return _width; }
    void SetHeight(float height) { _height = height; }
    float GetHeight() const { return _height; }
    void SetOnResize(ResizeFunction onResize) { _onResize = std::move(onResize); }
    bool IsDragging() const { return _dragging; }
    // The history state of the press while a drag lasts; released with the button.
    const StateManager::State& GetStartState() const { return _startState; }

private:
    Vec2 _HandleCentre() const { return _position + Vec2(_width, _height / 2); }

    Vec2 _position;
    float _width = 128;
    float _height = 128;
    bool _dragging = false;
    float _startWidth = 0;
    Vec2 _startPoint;
    StateManager::State _startState;
    ResizeFunction _onResize;
};
