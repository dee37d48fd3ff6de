/*
 * A node that holds a whole patch and shows the exposed widgets of its inner nodes on its own
 * face. The face is the union of those widgets' bounds plus a margin, recomputed at every underlay
 * draw. Opening places the exposed inner nodes so their widgets line up with where they appear on
 * the face, then enters the sub-patch. With "Edit UI" chosen, pressing an exposed widget and
 * dragging moves it on a grid. The drag becomes one undo step because every move first returns to
 * the state saved at the press.
 */
#include "ondrel/nodes/OndrelPatchNode.h"

#include "ondrel/OndrelEditor.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/widgets/OndrelExposeWidget.h"
#include "util/Warnings.h"

#include <cmath>

OndrelPatchNode::OndrelPatchNode(OndrelPatch* patch, UUID id)
    : OndrelNode(patch, id)
    , _subPatch(patch->GetEditor())
{
    // Before any inner node exists: they learn from it that they sit in a sub-patch.
    _subPatch.SetParent(this);
}

OndrelPatchNode::~OndrelPatchNode()
{
    // Drops the state saved at the press, if a face drag was under way.
    _faceDownState = nullptr;
}

std::vector<OndrelWidget*> OndrelPatchNode::GetWidgets()
{
    std::vector<OndrelWidget*> face;
    // Widgets follow the sub-patch's node order; nodes that are not exposed, or have no exposable
    // widget, add nothing.
    for (OndrelNode* node : _subPatch.GetNodes())
        if (node->IsExposed())
            if (OndrelWidget* widget = node->GetExposableWidget())
                face.push_back(widget);
    return face;
}

void OndrelPatchNode::DrawUnderlay(DrawContext& vg)
{
    OndrelNode::DrawUnderlay(vg);
    Box face;
    for (OndrelWidget* widget : GetWidgets())
        face = face.Union(widget->GetBounds());
    const Vec2 margin(FaceMargin, FaceMargin);
    // Example: widgets spanning (10, 10) to (90, 40) with margin m give (10 - m, 10 - m) to (90 +
    // m, 40 + m); with nothing exposed the face is 100 by 100.
    Box box = face.IsEmpty() ? Box(Vec2(0, 0), Vec2(100, 100)) : Box(face.min - margin, face.max + margin);
    // The face box is relative to the node, so it is offset by the display position to give the
    // bounds.
    _bounds = box + _displayPosition;
}

float OndrelPatchNode::GetLoad()
{
    float load = 0;
    // The load is the sum of the inner nodes' loads, and inner Patch nodes sum their own in turn.
    for (OndrelNode* node : _subPatch.GetNodes())
        load += node->GetLoad();
    return load;
}

std::vector<std::string> OndrelPatchNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    items.push_back("Open");
    // The label flips with the editing state; PerformMenuCommand matches these same strings.
    items.push_back(_editingUI ? "Lock UI" : "Edit UI");
    return items;
}

void OndrelPatchNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item == "Edit UI")
        _editingUI = true;
    else if (item == "Lock UI")
        _editingUI = false;
    else if (item == "Open")
        Open(editor);
    else
        OndrelNode::PerformMenuCommand(item, editor);
}

void OndrelPatchNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    rapidjson::Value sub(rapidjson::kObjectType);
    _subPatch.Archive(sub, allocator);
    object.AddMember("subPatch", sub, allocator);
}

void OndrelPatchNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // A state without "subPatch" leaves the inner patch as it is.
    if (!object.Has("subPatch"))
        return;
    if (!object.Member("subPatch").IsObject()) {
        Warn("Warning: ignored a \"subPatch\" that is no object in Patch node %", GetID());
        return;
    }
    // A node state from outside may name a Patch node that is already filled: reading
    // it again would add a second copy of everything inside.
    if (!_subPatch.IsEmpty()) {
        Warn("Warning: ignored a \"subPatch\" for Patch node %, which holds one", GetID());
        return;
    }
    _subPatch.UnArchive(object.Member("subPatch"));
}

void OndrelPatchNode::SetControlRate(int controlRate)
{
    // Inner Patch nodes pass the rate on to their own nodes in turn.
    for (OndrelNode* node : _subPatch.GetNodes())
        node->SetControlRate(controlRate);
}

void OndrelPatchNode::Open(OndrelEditor* editor)
{
    // With no editor given, the node's own editor is used.
    if (!editor)
        editor = GetEditor();
    // The sub-patch takes the outer zoom, and the pan difference is added to each position below.
    _subPatch.SetDisplayZoom(_patch->GetZoom());
    const Vec2 pans = _patch->GetPan() - _subPatch.GetPan();
    for (OndrelNode* node : _subPatch.GetNodes()) {
        // Inner nodes that are not exposed are faded out; exposed ones are shown fully.
        if (!node->IsExposed()) {
            node->SetFade(0);
            continue;
        }
        Vec2 shown;
        if (auto* adapter = dynamic_cast<OndrelExposeWidget*>(node->GetExposableWidget()))
            shown = adapter->GetWidget()->GetPosition();
        // The widget's offset inside its node is subtracted so the widget itself lands on its face
        // spot. Example: position (200, 100), exposed (30, 20), pans (0, 0) and widget at (60, 10)
        // give (170, 110).
        node->SetDisplayPosition(_position + node->GetExposedPosition() + pans - shown);
        node->SetFade(1);
    }
    editor->EnterPatch(&_subPatch);
}

bool OndrelPatchNode::ProcessEvent(Event& event)
{
    // Only while the UI is being edited does the face get the event first; otherwise the node
    // handles it as usual.
    if (_editingUI && _EditFace(event))
        return true;
    return OndrelNode::ProcessEvent(event);
}

bool OndrelPatchNode::_EditFace(Event& event)
{
    OndrelEditor* editor = GetEditor();
    if (event.Is(EventType::MouseDown)) {
        if (!Contains(event.position))
            return false;
        // p is relative to the node's position, the space in which the face widgets' bounds are
        // tested.
        const Vec2 p = event.position - _position;
        for (OndrelNode* node : _subPatch.GetNodes()) {
            OndrelWidget* widget = node->GetExposableWidget();
            if (!node->IsExposed() || !widget || !widget->Contains(p))
                continue;
            _grabOffset = p;
            _draggedNode = node->GetID();
            // The state at the press is saved, and every later move starts from it again.
            _faceDownState = GetStateManager().GetCurrentState();
            // The node stays the event target until the release clears it.
            editor->SetEventTarget(this);
            return true;
        }
        return false;
    }
    // Drags and releases that did not start on an exposed widget are left to the usual handling.
    if (!_faceDownState)
        return false;
    if (event.Is(EventType::MouseDrag)) {
        // Back to the press, so the whole drag leaves one step.
        WeakPtr<OndrelWidget> self(this);
        GetStateManager().ReturnToState(_faceDownState, editor);
        // Returning to the saved state can delete this node; if so, nothing more is touched.
        if (!self.Get())
            return true;
        // The dragged node is found again by its ID after the state change, rather than by a
        // pointer kept from the press.
        OndrelNode* node = _draggedNode ? editor->FindNode(*_draggedNode) : nullptr;
        // If the node is gone or no longer in this sub-patch, the drag ends.
        if (!node || node->GetPatch() != &_subPatch) {
            _EndFaceDrag();
            return true;
        }
        // After the return, the exposed position is the one at the press again, so q is that
        // position plus the pointer's move since the press.
        Vec2 q = event.position - _position - _grabOffset + node->GetExposedPosition();
        // fmod snaps toward zero to FaceGrid multiples; with a grid of 10, 47 becomes 40 and -7
        // becomes 0.
        q = Vec2(q.x - std::fmod(q.x, FaceGrid), q.y - std::fmod(q.y, FaceGrid));
        if (q != node->GetExposedPosition())
            node->SetExposedPosition(q);
        return true;
    }
    if (event.Is(EventType::MouseUp)) {
        // The release keeps the last move, which rests on the press state as one step, and frees
        // the event target.
        _EndFaceDrag();
        editor->SetEventTarget(nullptr);
        return true;
    }
    return false;
}

void OndrelPatchNode::_EndFaceDrag()
{
    // With the saved state cleared, drags are ignored here until the next press on a widget.
    _faceDownState = nullptr;
    _draggedNode.reset();
}

static OndrelNodeRegistration<OndrelPatchNode> patchRegistration("Patch");
