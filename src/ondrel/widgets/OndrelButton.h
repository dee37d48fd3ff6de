#pragma once

// A round button whose on state is a signal: momentary (on while the mouse holds it)
// or toggle (each press flips it). It can follow one MIDI note's on and off.

#include "ondrel/OndrelWidget.h"

#include <functional>

class OndrelButton : public OndrelWidget {
public:
    // Called after a press or release set (or confirmed) the on state.
    void SetOnPress(std::function<void()> onPress) { _onPress = std::move(onPress); }
    void SetRadius(float radius) { _radius = radius; }
    void SetToggle(bool toggle) { _toggle = toggle; }
    bool GetToggle() const { return _toggle; }
    void SetOn(bool on) { _on = on; }
    bool IsOn() const { return _on; }
    // The note whose note-on and note-off the button follows; -1 for none.
    void SetNote(int note) { _note = note; }
    int GetNote() const { return _note; }

    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    // A momentary button is released by the next mouse release wherever it happens, but
    // only when the mouse pressed it: a note holding it is not cut by an unrelated click.
    bool ProcessEvent(Event& event) override;
    void ProcessMidi(const MidiEvent& event) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    bool Contains(Vec2 point) override { return (point - _position).GetLength() < _radius; }
    Box GetBounds() override { return Box(_position - Vec2(_radius, _radius), _position + Vec2(_radius, _radius)); }

private:
    float _radius = 15;
    Vec2 _position;
    bool _toggle = false;
    bool _on = false;
    int _note = -1;
    // The mouse pressed this momentary button and has not released it yet.
    bool _held = false;
    std::function<void()> _onPress;
};
