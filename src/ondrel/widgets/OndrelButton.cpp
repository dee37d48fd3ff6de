#include "ondrel/widgets/OndrelButton.h"

#include "audio2/MidiEvent.h"
#include "ondrel/widgets/Palette.h"

bool OndrelButton::ProcessEvent(Event& event)
{
    if (event.Is(EventType::MouseDown) && Contains(event.position)) {
        // The secondary button leaves the press to the node, which shows its menu.
        if (event.button == RightButton)
            return false;
        _on = _toggle ? !_on : true;
        _held = !_toggle;
        if (_onPress)
            _onPress();
        return true;
    }
    if (event.Is(EventType::MouseUp) && !_toggle && _held) {
        _held = false;
        _on = false;
        if (_onPress)
            _onPress();
    }
    // A release is never taken: it goes on to the other nodes.
    return false;
}

void OndrelButton::ProcessMidi(const MidiEvent& event)
{
    if (event.number != _note)
        return;
    if (event.type == MidiEvent::NoteOn)
        _on = true;
    else if (event.type == MidiEvent::NoteOff)
        _on = false;
}

void OndrelButton::Draw(DrawContext& vg, const DrawInfo&)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    vg.Circle(0, 0, _radius);
    vg.SetFillColour(_on ? Palette::Accent() : Palette::Blue());
    vg.Fill();
    vg.SetStrokeColour(Palette::Accent());
    vg.SetStrokeWidth(2);
    vg.Stroke();
    vg.Restore();
}
