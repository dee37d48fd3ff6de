#pragma once

// Shows a widget that lives in another frame at a position of its own: a node's display
// on the face of the sub-patch node around it, or a sub-patch knob inside its Knob node.
// The wrapped widget is neither owned nor changed; drawing, hit tests, bounds and
// pointer events are moved between the two frames, the rest is passed on.

#include "ondrel/OndrelWidget.h"

class OndrelExposeWidget : public OndrelWidget {
public:
    // The widget must outlive this adapter; both belong to the same node.
    explicit OndrelExposeWidget(OndrelWidget* widget);

    // Where the wrapped widget's own position is shown in the host frame.
    void SetPosition(Vec2 position) override { _position = position; }
    Vec2 GetPosition() override { return _position; }
    // A knob fed by a wire cannot be handled from here: the event goes on to the next widget.
    bool ProcessEvent(Event& event) override;
    void ProcessMidi(const MidiEvent& event) override;
    void DrawUnderlay(DrawContext& vg) override;
    void Draw(DrawContext& vg, const DrawInfo& info) override;
    void DrawOverlay(DrawContext& vg) override;
    void Animate() override;
    bool Contains(Vec2 point) override;
    Box GetBounds() override;
    // Never a port of the host: wires do not end on shown widgets.
    OndrelInput* AsInput() override { return nullptr; }
    OndrelOutput* AsOutput() override { return nullptr; }

    // From the wrapped widget's frame to the host frame; recomputed on every use, as
    // the wrapped widget may move inside its own node.
    Vec2 GetOffset();
    OndrelWidget* GetWidget() const { return _widget; }

private:
    // Runs a drawing pass of the wrapped widget in its own frame.
    template <typename Pass>
    void _Translated(DrawContext& vg, Pass pass);

    Vec2 _position;
    OndrelWidget* _widget;
};
