#pragma once

// The pointer gesture of a widget edited by dragging a handle: a press close to a handle
// grabs it, each drag step moves it and reports the change, the release lets it go. A
// press that grabs nothing is left to the node (selection, node drag).

#include "ondrel/Event.h"

#include <functional>

class HandleDrag {
public:
    // A press grabs a handle strictly closer than this.
    static constexpr float GrabRadius = 15;

    static bool Reaches(Vec2 handle, Vec2 point) { return (point - handle).GetLength() < GrabRadius; }

    // Called after every drag step.
    void SetOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }
    bool IsDragging() const { return _dragging; }

    // `grab()` says whether the press takes a handle, noting which; `step()` applies one
    // drag step. True when the event was consumed.
    template <typename Grab, typename Step>
    bool ProcessEvent(const Event& event, Grab grab, Step step)
    {
        if (event.Is(EventType::MouseDown)) {
            if (!grab())
                return false;
            _dragging = true;
            return true;
        }
        if (!_dragging)
            return false;
        if (event.Is(EventType::MouseDrag)) {
            step();
            if (_onChange)
                _onChange();
            return true;
        }
        if (event.Is(EventType::MouseUp)) {
            _dragging = false;
            return true;
        }
        return false;
    }

private:
    bool _dragging = false;
    std::function<void()> _onChange;
};
