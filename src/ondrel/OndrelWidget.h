#pragma once

// Everything drawn on the patch canvas and hit by the pointer is a widget: nodes,
// their ports, knobs and the node kinds' displays. Widgets that show a menu are
// also command targets, which get the chosen item back.

#include "draw/DrawContext.h"
#include "geom/Box.h"
#include "ondrel/Event.h"
#include "util/WeakPtr.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

struct MidiEvent;
class OndrelInput;
class OndrelOutput;

// What every widget's Draw receives in a frame.
struct DrawInfo {
    // The visible area in patch coordinates.
    Box view;
    // The patch's displayed zoom; lines are 1 / zoom plus some pixels wide, so they
    // keep their width on screen.
    float zoom = 1;
    // Fade-in progress of the node being drawn, 0 to 1.
    float fade = 1;
};

class OndrelWidget : public virtual WeakBase {
public:
    ~OndrelWidget() override = default;

    // Position in the parent's frame: a node's in patch coordinates, a widget's in its node's.
    virtual void SetPosition(Vec2 position) = 0;
    virtual Vec2 GetPosition() = 0;
    // True when the widget consumed the event, which ends the offering.
    virtual bool ProcessEvent(Event& event) = 0;
    virtual void ProcessMidi(const MidiEvent& event);
    // The three drawing passes of a frame; each leaves the drawing state stack as it found it.
    virtual void DrawUnderlay(DrawContext& vg);
    virtual void Draw(DrawContext& vg, const DrawInfo& info);
    virtual void DrawOverlay(DrawContext& vg);
    // Once per frame, before drawing.
    virtual void Animate();
    // A point of the widget's own frame; true strictly inside GetBounds (the border is outside).
    virtual bool Contains(Vec2 point);
    // The all-zero box by default, which holds no point.
    virtual Box GetBounds();
    // Ports answer with themselves; the model tells ports from other widgets only by these.
    virtual OndrelInput* AsInput();
    virtual OndrelOutput* AsOutput();
};

// A menu is a list of item texts: what the user sees and the commands that come back.
class OndrelCommandTarget : public virtual WeakBase {
public:
    ~OndrelCommandTarget() override = default;

    // Called once with the item the user chose from a menu this target asked for;
    // never for a dismissed menu.
    virtual void PerformMenuCommand(const std::string& item, OndrelEditor* editor) = 0;
};

// The widget that has claimed the pointer during a drag. It is held weakly: a
// widget that dies while holding the claim simply stops receiving events.
class OndrelPointerClaim {
public:
    // Null releases the claim.
    void Claim(OndrelWidget* widget) { _widget = WeakPtr<OndrelWidget>(widget); }
    // The claimant while it lives, else null.
    OndrelWidget* GetClaimant() const { return _widget.Get(); }
    // Gives the event, its position already in patch coordinates, to the live
    // claimant alone, whatever its type; false when no widget holds the claim.
    bool Deliver(Event& event) const;

private:
    WeakPtr<OndrelWidget> _widget;
};

// The target whose menu is showing, held weakly until the user picks or dismisses.
class OndrelMenuTarget {
public:
    void Set(OndrelCommandTarget* target) { _target = WeakPtr<OndrelCommandTarget>(target); }
    void Clear() { _target = {}; }
    OndrelCommandTarget* Get() const { return _target.Get(); }
    // Forgets the target and hands it the chosen item if it still lives; false when
    // there is none.
    bool Perform(const std::string& item, OndrelEditor* editor);

private:
    WeakPtr<OndrelCommandTarget> _target;
};

namespace EventRouting {

// A patch offers an event to its nodes from the topmost (last in the list) down,
// stopping at the first that consumes it. Returns whether one did. A node may delete
// nodes, itself among them, while it handles the event: the list must outlive such
// changes, and `stillThere(node)` tells whether a node of it is still there when its
// turn comes; one that is not is passed over.
template <typename Nodes, typename StillThere>
bool OfferTopDown(const Nodes& nodes, Event& event, const StillThere& stillThere)
{
    for (size_t i = std::size(nodes); i-- > 0;)
        if (stillThere(nodes[i]) && nodes[i]->ProcessEvent(event))
            return true;
    return false;
}

// A node offers a copy of the event to its widgets in list order, with the position
// moved into the node's frame and the origin set to the node's position, stopping at
// the first that consumes it. Returns whether one did.
bool OfferToWidgets(const std::vector<OndrelWidget*>& widgets, const Event& event, Vec2 nodePosition);

} // namespace EventRouting
