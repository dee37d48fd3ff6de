/*
 * Keeps a list of items and the index of the selected one. A press inside the box steps to the
 * next item and wraps around. SelectIndex is the single path that changes the selection and calls
 * the change callback; Select finds an item's text and passes it on to SelectIndex. Draw shows the
 * selected text centred on a rounded panel.
 */
#include "ondrel/widgets/OndrelMenuWidget.h"

#include "ondrel/widgets/Palette.h"

#include <algorithm>

std::string OndrelMenuWidget::GetSelectedText() const
{
    // With no items, or an index out of range, the result is empty text.
    return _selected >= 0 && size_t(_selected) < _items.size() ? _items[size_t(_selected)] : std::string();
}

bool OndrelMenuWidget::SelectIndex(int index)
{
    if (index < 0 || size_t(index) >= _items.size())
        return false;
    _selected = index;
    if (_onChange)
        _onChange();
    return true;
}

bool OndrelMenuWidget::Select(const std::string& text)
{
    auto found = std::find(_items.begin(), _items.end(), text);
    // SelectIndex runs only when the text is found, and it gets the first match.
    return found != _items.end() && SelectIndex(int(found - _items.begin()));
}

bool OndrelMenuWidget::ProcessEvent(Event& event)
{
    if (!event.Is(EventType::MouseDown) || !Contains(event.position) || _items.empty())
        return false;
    // With 3 items, index 2 wraps to 0. With one item, each press reselects it and still calls the
    // callback.
    SelectIndex((_selected + 1) % int(_items.size()));
    return true;
}

void OndrelMenuWidget::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    vg.RoundedRect(0, 0, _width, _height, 9);
    vg.SetFillColour(Palette::Panel(0.5f));
    vg.Fill();
    // The flip turns the text upright again, because the canvas counts y upwards.
    vg.Translate(_width / 2, _height / 2);
    vg.Scale(1, -1);
    vg.SetFontSize(12);
    vg.SetFontFace("sans");
    vg.SetFillColour(Palette::White());
    vg.SetTextAlign(TextAlign::Center | TextAlign::Middle);
    vg.DrawText(0, 0, GetSelectedText());
    vg.Restore();
}
