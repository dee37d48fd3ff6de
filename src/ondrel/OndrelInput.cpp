/*
 * Connects one editor input port to the engine and draws it. A wire is held as `_connection` and
 * kept in the linked list that the output owns. The engine input takes its source from the wired
 * output's engine port, or else from this port's own constant node. Smooth rewiring puts a
 * crossfade node in between, and `Animate` removes it once the engine marks it done. Each engine
 * edit that the running program cannot see asks the node for a compile. `Connect` records an
 * inverse undo step through the node's state manager.
 */
#include "ondrel/OndrelInput.h"

#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/PortDrawing.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelExprNode.h"
#include "util/Assert.h"
#include "util/Warnings.h"

#include <algorithm>
#include <cmath>

OndrelInput::OndrelInput(OndrelNode* node, std::string name, Vec2 position)
    : _node(node)
    , _name(std::move(name))
    , _position(position)
{
}

OndrelInput::~OndrelInput() = default;

// Once a label is set it stays shown, since nothing here clears `_labelShown`.
void OndrelInput::SetLabel(const std::string& label, bool below)
{
    _label = label;
    _labelBelow = below;
    _labelShown = true;
}

OndrelEditor* OndrelInput::_GetEditor() const { return _node->GetEditor(); }

SgNode::Output* OndrelInput::_IdleSource() const { return _constant ? &_constant->out : nullptr; }

// The wire takes priority over the constant. With a port but neither source, the engine input
// keeps whatever source it had. A null port only unbinds and asks for a compile.
void OndrelInput::SetEnginePort(SgNode::Input* port)
{
    _enginePort = WeakPtr<SgNode::Input>(port);
    if (port) {
        if (_connection)
            SgNode::Connect(_connection->GetEnginePort().Get(), port);
        else if (_constant)
            SgNode::Connect(&_constant->out, port);
    }
    _node->SetNeedsCompile();
}

// Reconnecting the same output returns before any state changes, so it never leaves an empty undo
// step.
void OndrelInput::Connect(OndrelOutput* output, bool smooth)
{
    // Wires join nodes of one patch. Callers from outside (records, documents) are
    // refused here rather than trusted.
    if (output && output->GetNode()->GetPatch() != _node->GetPatch()) {
        Warn("Warning: refused a wire between two patches");
        return;
    }
    OndrelOutput* old = _connection;
    if (output == old)
        return;
    _SetConnection(output, smooth);
    // The inverse reconnects the previous output by node id and port index, or disconnects when
    // there was none.
    std::unique_ptr<StateManager::Undo> inverse;
    if (old)
        inverse = std::make_unique<::Connect>(old->GetNode()->GetID(), old->GetNode()->IndexOfOutput(old),
                                              _node->GetID(), _node->IndexOfInput(this));
    else
        inverse = std::make_unique<Disconnect>(_node->GetID(), _node->IndexOfInput(this));
    _node->GetStateManager().Transition(std::move(inverse), "");
}

// Unlinks from the old output's list before linking into the new one. Without an engine port, only
// the model changes.
void OndrelInput::_SetConnection(OndrelOutput* output, bool smooth)
{
    if (output == _connection)
        return;
    if (_connection)
        _connection->_RemoveConnection(this);
    _connection = output;
    if (output)
        output->_AddConnection(this);
    SgNode::Input* port = _enginePort.Get();
    if (!port)
        return;
    SgNode::Output* source = output ? output->GetEnginePort().Get() : _IdleSource();
    if (smooth) {
        _FadeTo(source);
    } else if (port->source.Get() != source) {
        // The running program captured the old source's buffer: only a compile moves it.
        SgNode::Connect(source, port);
        _node->SetNeedsCompile();
    }
}

// If a fade is still running, `current` is that fade's output, so fades chain: the new fade's `a`
// crossfades from the unfinished one.
void OndrelInput::_FadeTo(SgNode::Output* source)
{
    SgNode::Input* port = _enginePort.Get();
    SgNode::Output* current = port->source.Get();
    if (source == current)
        return;
    // A fade still running becomes the old source of the new one.
    auto fade = std::make_shared<SgCrossfadeNode>();
    SgNode::Connect(current, &fade->a);
    SgNode::Connect(source, &fade->b);
    SgNode::Connect(&fade->out, port);
    _crossfade = fade;
    _node->SetNeedsCompile();
}

// The acquire load pairs the done flag with the engine's writes. The port is then fed straight
// from the fade's `b` source, and dropping the fade node needs a compile.
void OndrelInput::Animate()
{
    if (!_crossfade || !_crossfade->_done.load(std::memory_order_acquire))
        return;
    if (SgNode::Input* port = _enginePort.Get()) {
        SgNode::Connect(_crossfade->b.source.Get(), port);
        _crossfade.reset();
        _node->SetNeedsCompile();
    }
}

// If the engine input is already fed, for example by a wire, the constant only holds the value and
// does not take over the port.
void OndrelInput::_FeedConstant()
{
    if (!_constant)
        _constant = std::make_shared<SgConstantNode>();
    SgNode::Input* port = _enginePort.Get();
    if (port && !port->IsConnected())
        SgNode::Connect(&_constant->out, port);
}

void OndrelInput::SetValue(float value)
{
    _FeedConstant();
    _constant->SetTarget(value);
    // A settled constant is not in the running program: only a compile starts the glide.
    if (!_constant->_active)
        _node->SetNeedsCompile();
}

void OndrelInput::SetValueNow(float value)
{
    _FeedConstant();
    _constant->SetValue(value);
    // The jump too is made by the constant's record, which a compile must bring back.
    if (!_constant->_active)
        _node->SetNeedsCompile();
}

// Returns 0 while unbound. When the constant feeds the port, its own level is used; otherwise the
// first sample of the default voice's buffer is read.
float OndrelInput::GetLevel()
{
    SgNode::Input* port = _enginePort.Get();
    if (!port)
        return 0.0f;
    if (_constant && port->source.Get() == &_constant->out)
        return _constant->GetLevel();
    return port->GetData(SgDefaultVoice)[0];
}

// Moves the event into the source node's coordinates. For example, with the node at (100,0), the
// source at (0,0) and the event at (5,5), the result is (105,5). The state before the smooth
// disconnect is handed to the output along with this input.
void OndrelInput::StartConnecting(const Event& event, OndrelNode* node)
{
    Assert(node);
    OndrelOutput* source = _connection;
    if (!source)
        return;
    OndrelNode* sourceNode = source->GetNode();
    Event moved = event;
    moved.position = event.position + node->GetPosition() - sourceNode->GetPosition();
    moved.origin = sourceNode->GetPosition();
    StateManager::State before = node->GetStateManager().GetCurrentState();
    Connect(nullptr, true);
    source->StartConnecting(moved, this, sourceNode);
    source->_pickupInput = this;
    source->_pickupState = before;
}

void OndrelInput::SetToExpression(OndrelEditor* editor)
{
    // The dialog does not block: the port may be gone when the answer comes.
    WeakPtr<OndrelWidget> self(this);
    editor->EditText("Set to Expression", "0.0", [self, editor](const std::string& text) {
        auto* input = static_cast<OndrelInput*>(self.Get());
        if (!input)
            return;
        OndrelNode* node = input->GetNode();
        OndrelPatch* patch = node->GetPatch();
        std::unique_ptr<OndrelExprNode> made;
        {
            // Building the node is not recorded as its own step; only the later edits through the
            // patch and `Connect` are.
            StateManager::NoRecording constructing(editor->GetStateManager());
            made = std::make_unique<OndrelExprNode>(patch, NewUUID());
        }
        OndrelExprNode* expr = made.get();
        // If the patch refuses the node, nothing further is done.
        if (!patch->AddNode(std::move(made)))
            return;
        expr->SetExpression(text);
        // For example, a node at (300,100) with this input at (0,40) places the expression at
        // (150,120).
        Vec2 place = node->GetPosition() + input->GetPosition() - Vec2(150, 20);
        expr->SetDisplayPosition(place);
        expr->SetPosition(place);
        input->Connect(expr->FindOutput("result"), true);
    });
}

// The scale is 2 at the port centre and falls linearly to 1 at 100 units or more. At 25 units, `a`
// = 0.25, giving 1.75.
void OndrelInput::UpdateHover(Vec2 point)
{
    float a = std::clamp((point - _position).GetLength(), 0.0f, 100.0f) / 100;
    _hoverScale = 2 * (1 - a) + a;
}

// Hovering enlarges the hit area along with the drawing: at scale 2 the radius tested is 20.
bool OndrelInput::Contains(Vec2 point) { return (point - _position).GetLength() < _radius * _hoverScale; }

// A double click is claimed even without a wire. A press on an unwired input returns false so that
// other widgets can take it.
bool OndrelInput::ProcessEvent(Event& event)
{
    if (!event.Is(EventType::MouseDown) || !Contains(event.position))
        return false;
    if (event.doubleClick) {
        if (event.editor)
            SetToExpression(event.editor);
        return true;
    }
    if (!_connection)
        return false;
    StartConnecting(event, _node);
    return true;
}

// `GetBounds` reports what the last underlay pass computed here.
void OndrelInput::DrawUnderlay(DrawContext& vg)
{
    _bounds = PortDrawing::Bounds(vg, _position, _radius, GetShownLabel(),
                                  _labelBelow ? PortDrawing::LabelBelow : PortDrawing::LabelRight);
}

void OndrelInput::_DrawPort(DrawContext& vg, const DrawInfo& info)
{
    PortDrawing::Port(vg, _radius * _hoverScale * info.fade, 1 / info.zoom + 1, RGBA(212, 20, 90));
}

void OndrelInput::_DrawLabel(DrawContext& vg)
{
    if (const std::string* label = GetShownLabel())
        PortDrawing::Label(vg, *label, _labelBelow ? PortDrawing::LabelBelow : PortDrawing::LabelRight);
}

void OndrelInput::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    _DrawPort(vg, info);
    _DrawLabel(vg);
    // An input whose source runs later reads the previous run's value.
    SgNode::Input* port = _enginePort.Get();
    SgPatch* engine = _node->GetEnginePatch();
    if (port && engine && engine->IsPlaced(*port->owner)) {
        SgNode::Output* source = port->source.Get();
        if (source && source->owner->GetOrder() >= port->owner->GetOrder())
            PortDrawing::UprightText(vg, Vec2(0, 1), 12, TextAlign::Center | TextAlign::Middle, RGBA(255, 255, 255), "z");
    }
    vg.Restore();
}

// The wire runs from the output's display position to this port's display position. It is drawn
// with the current level and the stored `_level`.
void OndrelInput::DrawWire(DrawContext& vg, const Box& view, float zoom)
{
    if (!_connection)
        return;
    Vec2 a = _connection->GetNode()->GetDisplayPosition() + _connection->GetPosition();
    Vec2 b = _node->GetDisplayPosition() + _position;
    PortDrawing::Wire(vg, view, a, b, _connection->IsPoly(), zoom, GetLevel(), _level);
}
