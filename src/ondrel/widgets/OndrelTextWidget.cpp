/*
 * Draws text fed by a source function, and the frame whose handle resizes a note. The text widget
 * lays out and measures the text in DrawUnderlay to keep its bounds, then draws it in Draw. Both
 * go through _SetTextStyle, so the measured layout and the drawn one match. The resize widget
 * turns a handle drag into calls to its resize function, and returns to the press's history state
 * before each call.
 */
#include "ondrel/widgets/OndrelTextWidget.h"

#include "ondrel/OndrelEditor.h"

#include <algorithm>

void OndrelTextWidget::_SetTextStyle(DrawContext& vg) const
{
    vg.Translate(_position.x, _position.y);
    vg.SetTextAlign(TextAlign::Left | TextAlign::Middle);
    vg.Scale(1, -1);
    vg.SetFontSize(12);
    vg.SetFontFace(_font);
}

void OndrelTextWidget::DrawUnderlay(DrawContext& vg)
{
    vg.Save();
    _SetTextStyle(vg);
    const std::string text = _CurrentText();
    // The measured y range is negated back to y up: a box from -6 to 6 around an anchor at y 100
    // becomes 94 to 106.
    DrawBounds measured;
    if (_Wraps())
        vg.MeasureTextBox(0, 0, _wrapWidth, text, &measured);
    else
        vg.MeasureText(0, 0, text, &measured);
    vg.Restore();
    // Measured in the flipped frame: back to y up.
    _bounds = Box(Vec2(_position.x + measured.minX, _position.y - measured.maxY),
                  Vec2(_position.x + measured.maxX, _position.y - measured.minY));
}

void OndrelTextWidget::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    _SetTextStyle(vg);
    vg.SetFillColour(RGBAf(_colour.x, _colour.y, _colour.z, 1));
    const std::string text = _CurrentText();
    if (_Wraps())
        vg.DrawTextBox(0, 0, _wrapWidth, text);
    else
        vg.DrawText(0, 0, text);
    vg.Restore();
}

bool OndrelTextResizeWidget::ProcessEvent(Event& event)
{
    // Patch coordinates: the same whether the event comes through the node or not.
    const Vec2 point = event.GetPatchPosition();
    if (event.Is(EventType::MouseDown)) {
        // The grab test uses the event's own position; the drag itself uses the patch position.
        if ((event.position - _HandleCentre()).GetLength() >= GrabDistance)
            return false;
        _startWidth = _width;
        _dragging = true;
        _startPoint = point;
        _startState = event.editor ? event.editor->GetStateManager().GetCurrentState() : nullptr;
        return true;
    }
    if (event.Is(EventType::MouseDrag)) {
        if (!_dragging)
            return false;
        if (_onResize) {
            // This undoes the previous move's resize, so the whole drag stays one history step.
            if (_startState && event.editor)
                event.editor->GetStateManager().ReturnToState(_startState, event.editor);
            // The new width is the pointer's offset plus the width at the press, floored at 40:
            // from 128, a pull of 30 to the left gives 98, and a pull of 100 gives 40.
            const float width = std::max(point.x - _startPoint.x + _startWidth, MinimumWidth);
            if (width != _startWidth)
                _onResize(width);
        }
        return true;
    }
    if (event.Is(EventType::MouseUp)) {
        // Holding the state would keep its whole history chain alive.
        _dragging = false;
        _startState = nullptr;
    }
    return false;
}

void OndrelTextResizeWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    vg.Rect(0, 0, _width, _height);
    vg.SetStrokeColour(RGBAf(1, 1, 1, 0.5f));
    // Dividing by zoom keeps the frame one screen pixel wide.
    vg.SetStrokeWidth(1 / info.zoom);
    vg.Stroke();
    vg.BeginPath();
    vg.Circle(_width, _height / 2, 2);
    vg.SetFillColour(RGBA(31, 239, 128));
    vg.Fill();
    vg.Restore();
}
