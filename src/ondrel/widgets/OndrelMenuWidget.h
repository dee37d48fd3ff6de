#pragma once

// A small pop-up choice: a box that shows the selected item and moves to the next one
// on every press inside it, whatever the mouse button.

#include "ondrel/OndrelWidget.h"

#include <functional>
#include <string>
#include <vector>

class OndrelMenuWidget : public OndrelWidget {
public:
    // Called whenever the selection is set, also to the item already selected.
    void SetOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }
    void AddItem(const std::string& text) { _items.push_back(text); }
    const std::vector<std::string>& GetItems() const { return _items; }
    void SetSize(float width, float height)
    {
        _width = width;
        _height = height;
    }

    int GetSelectedIndex() const { return _selected; }
    std::string GetSelectedText() const;
    // Selects the first item equal to the text (case counts) and reports it; false,
    // changing nothing, when no item is.
    bool Select(const std::string& text);
    // Selects the item and reports it; false, changing nothing, for an index out of range.
    bool SelectIndex(int index);

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    bool ProcessEvent(Event& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    Box GetBounds() override { return Box(_position, _position + Vec2(_width, _height)); }

private:
    std::function<void()> _onChange;
    std::vector<std::string> _items;
    int _selected = 0;
    Vec2 _position;
    float _width = 128;
    float _height = 20;
};
