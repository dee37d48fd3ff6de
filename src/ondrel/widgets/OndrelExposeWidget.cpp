/*
 * Shows a widget that belongs to another frame as if it sat at this adapter's position. Every call
 * works out the offset again from the wrapped widget's current position. Drawing passes are
 * translated by that offset. Hit tests and pointer events are shifted back by it, and bounds are
 * shifted forward by it. MIDI and animation pass straight through.
 */
#include "ondrel/widgets/OndrelExposeWidget.h"

#include "ondrel/OndrelKnob.h"
#include "util/Assert.h"

OndrelExposeWidget::OndrelExposeWidget(OndrelWidget* widget) : _widget(widget) { Assert(widget); }

Vec2 OndrelExposeWidget::GetOffset() { return _position - _widget->GetPosition(); }

bool OndrelExposeWidget::ProcessEvent(Event& event)
{
    // A knob with a wire attached gets no events from here, so the press stays free for other
    // widgets.
    if (auto* knob = dynamic_cast<OndrelKnob*>(_widget); knob && knob->GetConnection())
        return false;
    const Vec2 offset = GetOffset();
    Event moved = event;
    // For example, with the adapter at (100, 50) and the wrapped widget at (20, 10), the offset is
    // (80, 40), and a host point (90, 45) reaches the widget as (10, 5).
    moved.position = event.position - offset;
    moved.origin = event.origin + offset;
    return _widget->ProcessEvent(moved);
}

void OndrelExposeWidget::ProcessMidi(const MidiEvent& event) { _widget->ProcessMidi(event); }

template <typename Pass>
void OndrelExposeWidget::_Translated(DrawContext& vg, Pass pass)
{
    const Vec2 offset = GetOffset();
    // Save and Restore keep the translation from reaching the widgets drawn after this one.
    vg.Save();
    vg.Translate(offset.x, offset.y);
    pass();
    vg.Restore();
}

void OndrelExposeWidget::DrawUnderlay(DrawContext& vg)
{
    _Translated(vg, [&] { _widget->DrawUnderlay(vg); });
}

void OndrelExposeWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    _Translated(vg, [&] { _widget->Draw(vg, info); });
}

void OndrelExposeWidget::DrawOverlay(DrawContext& vg)
{
    _Translated(vg, [&] { _widget->DrawOverlay(vg); });
}

void OndrelExposeWidget::Animate() { _widget->Animate(); }

// The point is moved into the wrapped widget's frame, as it is for events.
bool OndrelExposeWidget::Contains(Vec2 point) { return _widget->Contains(point - GetOffset()); }

// Box plus Vec2 shifts the wrapped widget's own box into the host frame.
Box OndrelExposeWidget::GetBounds() { return _widget->GetBounds() + GetOffset(); }
