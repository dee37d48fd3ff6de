/*
 * Default widget behaviour, plus small helpers that hold a dragging widget or a menu's target
 * weakly and route an event from a node to its widgets.
 */
#include "OndrelWidget.h"

void OndrelWidget::ProcessMidi(const MidiEvent&) {}
void OndrelWidget::DrawUnderlay(DrawContext&) {}
void OndrelWidget::Draw(DrawContext&, const DrawInfo&) {}
void OndrelWidget::DrawOverlay(DrawContext&) {}
void OndrelWidget::Animate() {}

// With the default all-zero bounds every point fails, so a widget that keeps those bounds is never
// hit.
bool OndrelWidget::Contains(Vec2 point)
{
    return GetBounds().ContainsStrictly(point);
}

Box OndrelWidget::GetBounds()
{
    return Box(Vec2(0, 0), Vec2(0, 0));
}

OndrelInput* OndrelWidget::AsInput() { return nullptr; }
OndrelOutput* OndrelWidget::AsOutput() { return nullptr; }

bool OndrelPointerClaim::Deliver(Event& event) const
{
    OndrelWidget* widget = _widget.Get();
    if (!widget)
        return false;
    widget->ProcessEvent(event);
    return true;
}

bool OndrelMenuTarget::Perform(const std::string& item, OndrelEditor* editor)
{
    // The target is taken before it is forgotten, so the command still reaches it.
    OndrelCommandTarget* target = _target.Get();
    // Forgotten first: the command may show the next menu.
    _target = {};
    if (!target)
        return false;
    target->PerformMenuCommand(item, editor);
    return true;
}

bool EventRouting::OfferToWidgets(const std::vector<OndrelWidget*>& widgets, const Event& event, Vec2 nodePosition)
{
    // The copy lets the caller's event keep patch coordinates when it is offered on to the next
    // node.
    Event local = event;
    local.position = event.position - nodePosition;
    local.origin = nodePosition;
    for (OndrelWidget* widget : widgets)
        if (widget->ProcessEvent(local))
            return true;
    return false;
}
