/*
 * Implements a node's output port. It keeps a doubly linked list of the inputs wired to it,
 * threaded through each input's previous and next pointers, and runs the mouse drag that wires it
 * to an input. A press near the port calls StartConnecting, which saves the history state, takes
 * the editor's event target and tries a connection at once. Each drag event and the release then
 * call _FindConnection, which returns history to the press state whenever the hovered input
 * changes before connecting to the new one, so only the last target stays recorded. _EndDrag
 * clears the drag state, and drawing reads the engine port through a weak pointer.
 */
#include "ondrel/OndrelOutput.h"

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/PortDrawing.h"
#include "util/Assert.h"


OndrelOutput::OndrelOutput(OndrelNode* node, std::string name, Vec2 position)
    : _node(node)
    , _name(std::move(name))
    , _position(position)
{
}

OndrelOutput::~OndrelOutput() = default;

void OndrelOutput::SetLabel(const std::string& label, bool below)
{
    _label = label;
    _labelBelow = below;
    _labelShown = true;
}

// Reads element 0 of the default voice's data, or 0 once the engine port is gone.
float OndrelOutput::GetLevel()
{
    SgNode::Output* port = _enginePort.Get();
    return port ? port->GetData(SgDefaultVoice)[0] : 0.0f;
}

// Without an engine port the output counts as one voice, so it reads as mono.
int OndrelOutput::GetVoiceCount() const
{
    SgNode::Output* port = _enginePort.Get();
    return port ? port->owner->GetVoiceCount() : 1;
}

bool OndrelOutput::IsPoly() const { return _enginePort.IsValid() && GetVoiceCount() > 1; }

// Returns a copy, so callers may disconnect while they iterate, as DisconnectAll does.
std::vector<OndrelInput*> OndrelOutput::GetConnections() const
{
    std::vector<OndrelInput*> inputs;
    for (OndrelInput* input = _firstConnection; input; input = input->_nextOnOutput)
        inputs.push_back(input);
    return inputs;
}

// Appends at the tail without a search. The assert requires an unlinked input. Each join adds one
// to the process-wide step counter; relaxed order is enough because only the count is read.
void OndrelOutput::_AddConnection(OndrelInput* input)
{
    Assert(!input->_previousOnOutput && !input->_nextOnOutput && _firstConnection != input);
    input->_previousOnOutput = _lastConnection;
    if (_lastConnection)
        _lastConnection->_nextOnOutput = input;
    else
        _firstConnection = input;
    _lastConnection = input;
    _connectionSteps.fetch_add(1, std::memory_order_relaxed);
}

// Unlinks by patching the neighbours, or the head or tail when there is none. For example,
// removing B from A,B,C links A straight to C. The input's links are cleared so _AddConnection's
// assert accepts it again.
void OndrelOutput::_RemoveConnection(OndrelInput* input)
{
    OndrelInput* previous = input->_previousOnOutput;
    OndrelInput* next = input->_nextOnOutput;
    Assert(previous ? previous->_nextOnOutput == input : _firstConnection == input);
    if (previous)
        previous->_nextOnOutput = next;
    else
        _firstConnection = next;
    if (next)
        next->_previousOnOutput = previous;
    else
        _lastConnection = previous;
    input->_previousOnOutput = nullptr;
    input->_nextOnOutput = nullptr;
    _connectionSteps.fetch_add(1, std::memory_order_relaxed);
}

// Works on a copy because disconnecting changes the list. The assert then requires every input's
// Connect(nullptr) to have left it.
void OndrelOutput::DisconnectAll()
{
    for (OndrelInput* input : GetConnections())
        input->Connect(nullptr, true);
    Assert(!_firstConnection);
}

bool OndrelOutput::Contains(Vec2 point) { return (point - _position).GetLength() < _radius; }

// While a drag runs, every event goes to it and is consumed. A press is taken within 1.5 radii (15
// units at the default 10), which is wider than Contains. A right-button press is consumed but
// starts no wire.
bool OndrelOutput::ProcessEvent(Event& event)
{
    if (_downState) {
        ProcessDrag(event);
        return true;
    }
    if (!event.Is(EventType::MouseDown))
        return false;
    if ((event.position - _position).GetLength() >= 1.5f * _radius)
        return false;
    if (event.button != RightButton)
        StartConnecting(event, nullptr, _node);
    return true;
}

// The loose wire end is stored relative to the port. Taking the event target sends the editor's
// following events to this output.
void OndrelOutput::StartConnecting(const Event& event, OndrelInput* input, OndrelNode* node)
{
    Assert(node);
    _hoverInput = input;
    _pickupInput = nullptr;
    _pickupState = nullptr;
    if (event.editor) {
        event.editor->SetAutoZoom(true);
        event.editor->SetEventTarget(this);
    }
    _downState = node->GetStateManager().GetCurrentState();
    _wireEnd = event.position - _position;
    _freeWire = true;
    _FindConnection(event.position, event.origin, node, event.editor);
}

// point is in the node frame and origin is the node's position, so their sum is a patch position.
// Returning to the press state undoes the connection tried for the previous hover. For example,
// dragging over A, then B, then empty space leaves history as the press found it. A found input is
// reconnected on every call, even when it is unchanged.
void OndrelOutput::_FindConnection(Vec2 point, Vec2 origin, OndrelNode* node, OndrelEditor* editor)
{
    Assert(node);
    OndrelInput* found = node->GetPatch()->FindInputAt(point + origin);
    if (found != _hoverInput) {
        Assert(_downState);
        node->GetStateManager().ReturnToState(_downState, editor);
        _hoverInput = found;
    }
    if (found) {
        found->Connect(this, true);
        _freeWire = false;
    } else {
        _freeWire = true;
        _wireEnd = point - _position;
    }
}

// Moves the event into the node frame. The release makes one last search before the drag ends.
void OndrelOutput::ProcessDrag(Event& event)
{
    Vec2 origin = _node->GetPosition();
    Vec2 point = event.GetPatchPosition() - origin;
    if (event.Is(EventType::MouseDrag)) {
        _FindConnection(point, origin, _node, event.editor);
        _node->GetPatch()->UpdateInputHover(point + origin);
    } else if (event.Is(EventType::MouseUp)) {
        _FindConnection(point, origin, _node, event.editor);
        _EndDrag(event.editor);
    }
}

void OndrelOutput::_EndDrag(OndrelEditor* editor)
{
    // A wire picked up and dropped back on its own input changed nothing: leave no step.
    if (_pickupInput && _hoverInput == _pickupInput && _pickupState)
        _node->GetStateManager().ReturnToState(_pickupState, editor);
    // Clearing _downState ends IsDragging, so ProcessEvent stops routing events to the drag.
    _freeWire = false;
    _hoverInput = nullptr;
    _downState = nullptr;
    _pickupInput = nullptr;
    _pickupState = nullptr;
    _node->GetPatch()->ResetInputHover();
    if (editor) {
        editor->SetAutoZoom(false);
        editor->SetEventTarget(nullptr);
    }
}

void OndrelOutput::DrawUnderlay(DrawContext& vg)
{
    // Bounds are taken in the underlay pass, so GetBounds includes the label before hit tests use
    // it.
    _bounds = PortDrawing::Bounds(vg, _position, _radius, GetShownLabel(),
                                  _labelBelow ? PortDrawing::LabelBelow : PortDrawing::LabelLeft);
}

void OndrelOutput::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    // The port doubles its radius while a wire hangs loose. The stroke width of 1/zoom + 1 keeps
    // it visible when zoomed far out.
    PortDrawing::Port(vg, _radius * (_freeWire ? 2.0f : 1.0f) * info.fade, 1 / _node->GetPatch()->GetZoom() + 1,
                      RGBA(0, 133, 222));
    if (const std::string* label = GetShownLabel())
        PortDrawing::Label(vg, *label, _labelBelow ? PortDrawing::LabelBelow : PortDrawing::LabelLeft);
    vg.Restore();
}

void OndrelOutput::DrawFreeWire(DrawContext& vg, float zoom)
{
    if (!_freeWire)
        return;
    Vec2 a = _node->GetPosition() + _position;
    // An unbounded box, so the loose wire is never clipped away.
    Box everywhere(Vec2(-FLT_MAX, -FLT_MAX), Vec2(FLT_MAX, FLT_MAX));
    PortDrawing::Wire(vg, everywhere, a, a + _wireEnd, IsPoly(), zoom, GetLevel(), _level);
}
