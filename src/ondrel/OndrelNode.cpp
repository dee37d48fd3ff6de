/*
 * The shared behaviour of canvas nodes: moving, selecting, menus, exposing a widget on a parent,
 * archiving, drawing and binding to engine nodes. Inputs and outputs are listed lazily from the
 * kind's widgets, and each port keeps its place in that list so index lookups are quick. Every
 * change of position, exposure or control rate first records an undo record through the editor's
 * state manager. A press snapshots the history; each drag event returns to that snapshot and
 * reapplies the whole offset, so a drag ends as one set of steps. Drawing uses a display position
 * that glides toward the real one, with a fade-in that traces the outline.
 */
#include "ondrel/OndrelNode.h"

#include "audio2/SgPatch.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/PortDrawing.h"
#include "ondrel/UndoRecords.h"
#include "util/Assert.h"

#include <cmath>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

OndrelNode::OndrelNode(OndrelPatch* patch, UUID id)
    : _patch(patch)
    , _id(id)
{
}

OndrelNode::~OndrelNode() = default;

OndrelEditor* OndrelNode::GetEditor() const { return _patch->GetEditor(); }
StateManager& OndrelNode::GetStateManager() const { return GetEditor()->GetStateManager(); }
SgPatch* OndrelNode::GetEnginePatch() const { return GetEditor()->GetEnginePatch().get(); }
void OndrelNode::SetNeedsCompile() { GetEditor()->SetNeedsCompile(); }

void OndrelNode::SetPosition(Vec2 position)
{
    // Positions are summed, halved and divided by the zoom: an infinite one spreads.
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    // The old position is recorded first, so undo moves the node back. `_displayPosition` is left
    // alone, so `Animate` glides the drawn node toward the new place.
    GetStateManager().Transition(std::make_unique<UndoNodePosition>(_id, _position), "Set node position");
    _position = position;
}

void OndrelNode::SetPositionNow(Vec2 position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    // Also sets the drawn position, so the node jumps there without gliding.
    _displayPosition = position;
    SetPosition(position);
}

void OndrelNode::_ListPorts()
{
    _inputs.clear();
    _outputs.clear();
    std::vector<OndrelWidget*> widgets = GetWidgets();
    // Counts the widgets visited, for tests that check how often ports are relisted.
    _portSteps.fetch_add(widgets.size(), std::memory_order_relaxed);
    for (OndrelWidget* widget : widgets) {
        if (OndrelInput* input = widget->AsInput()) {
            // Each port remembers its index in the list, which `_IndexIn` checks instead of
            // searching.
            input->_listedAt = _inputs.size();
            _inputs.push_back(input);
        }
        if (OndrelOutput* output = widget->AsOutput()) {
            output->_listedAt = _outputs.size();
            _outputs.push_back(output);
        }
    }
    // Lists stay cached until `PortsChanged` clears this flag.
    _portsListed = true;
}

const std::vector<OndrelInput*>& OndrelNode::GetInputs()
{
    if (!_portsListed)
        _ListPorts();
    return _inputs;
}

const std::vector<OndrelOutput*>& OndrelNode::GetOutputs()
{
    if (!_portsListed)
        _ListPorts();
    return _outputs;
}

namespace {

template <typename Port>
Port* PortAt(const std::vector<Port*>& ports, int64_t index)
{
    // Unsigned, so a negative number is out of range too.
    return uint64_t(index) < ports.size() ? ports[size_t(index)] : nullptr;
}

} // namespace

template <typename Port>
int OndrelNode::_IndexIn(const std::vector<Port*>& ports, Port* port)
{
    // A port of another node carries a place in that node's list.
    return port && PortAt(ports, int64_t(port->_listedAt)) == port ? int(port->_listedAt) : -1;
}

// For example, an index of -1 becomes a huge unsigned number and yields null.
OndrelInput* OndrelNode::InputAt(int64_t index) { return PortAt(GetInputs(), index); }
OndrelOutput* OndrelNode::OutputAt(int64_t index) { return PortAt(GetOutputs(), index); }

OndrelInput* OndrelNode::FindInput(const std::string& name)
{
    for (OndrelInput* input : GetInputs())
        if (input->GetName() == name)
            return input;
    return nullptr;
}

OndrelOutput* OndrelNode::FindOutput(const std::string& name)
{
    for (OndrelOutput* output : GetOutputs())
        if (output->GetName() == name)
            return output;
    return nullptr;
}

int OndrelNode::IndexOfInput(OndrelInput* input) { return _IndexIn(GetInputs(), input); }
int OndrelNode::IndexOfOutput(OndrelOutput* output) { return _IndexIn(GetOutputs(), output); }

OndrelInput* OndrelNode::FindInputAt(Vec2 point, float& distance)
{
    distance = FLT_MAX;
    OndrelInput* nearest = nullptr;
    Vec2 local = point - _position;
    for (OndrelInput* input : GetInputs()) {
        float d = (local - input->GetPosition()).GetLength();
        // The test is strict: a point exactly on a hover circle does not count. On equal distances
        // the earlier input wins.
        if (d < input->GetRadius() * input->GetHoverScale() && d < distance) {
            distance = d;
            nearest = input;
        }
    }
    return nearest;
}

void OndrelNode::ArchiveWires(rapidjson::Value& wires, JsonAllocator& allocator)
{
    const std::vector<OndrelInput*>& inputs = GetInputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        // One wire object per connected input. Ends are named by node ID and port index, and the
        // output's index comes from its own node.
        OndrelOutput* output = inputs[i]->GetConnection();
        if (!output)
            continue;
        rapidjson::Value wire(rapidjson::kObjectType);
        wire.AddMember("from", JsonText(output->GetNode()->GetID(), allocator), allocator);
        wire.AddMember("output", output->GetNode()->IndexOfOutput(output), allocator);
        wire.AddMember("to", JsonText(_id, allocator), allocator);
        wire.AddMember("input", int(i), allocator);
        wires.PushBack(wire, allocator);
    }
}

bool OndrelNode::ChildProcessEvent(Event& event)
{
    // Widgets see the event first, offset by the node's position. This is the case whether the
    // node is selected or not.
    return EventRouting::OfferToWidgets(GetWidgets(), event, _position);
}

bool OndrelNode::ProcessEvent(Event& event)
{
    if (ChildProcessEvent(event))
        return true;
    OndrelEditor* editor = event.editor;
    if (event.Is(EventType::MouseDown)) {
        if (!Contains(event.position))
            return false;
        if (event.doubleClick) {
            // Clearing `_downState` keeps events after the double click from being treated as a
            // drag.
            Open(editor);
            _downState = nullptr;
            if (editor) {
                editor->SetEventTarget(nullptr);
                editor->SetAutoZoom(false);
            }
            return true;
        }
        if (event.button == RightButton) {
            ShowMenu(event);
            return true;
        }
        _dragStart = event.position;
        // The history position at the press, which every drag event returns to.
        _downState = GetStateManager().GetCurrentState();
        // Shift toggles this node in or out of the selection. Pressing an already selected node
        // keeps the whole selection, so a drag moves all of it.
        if (event.modifiers & ShiftModifier) {
            _patch->ToggleSelection(this);
        } else if (!_patch->IsSelected(this)) {
            _patch->ClearSelection();
            _patch->Select(this);
            AssertEqual(_patch->GetSelectedNodes().size(), 1u);
        }
        if (editor) {
            // The editor sends the following events to this node until release, with auto-zoom on
            // during the drag.
            editor->SetEventTarget(this);
            editor->SetAutoZoom(true);
        }
        return true;
    }
    if (event.Is(EventType::MouseMove)) {
        _hovered = Contains(event.position);
        // Hover is updated without consuming the move, so other nodes under the point update
        // theirs too.
        return false;
    }
    if (!_downState)
        return false;
    Drag(event);
    return true;
}

void OndrelNode::Drag(Event& event)
{
    if (event.Is(EventType::MouseDrag)) {
        // Undoes the steps of the previous drag event. The total offset from the press is then
        // reapplied, so one drag never piles up position records.
        GetStateManager().ReturnToState(_downState, event.editor);
        Vec2 delta = event.position - _dragStart;
        // Back at the press point nothing has moved, and nothing is recorded.
        if (delta == Vec2(0, 0))
            return;
        MoveSelection(delta);
        if (!_patch->IsSelected(this))
            SetPositionNow(_position + delta);
    } else if (event.Is(EventType::MouseUp)) {
        _downState = nullptr;
        if (event.editor) {
            event.editor->SetEventTarget(nullptr);
            event.editor->SetAutoZoom(false);
        }
    }
}

void OndrelNode::MoveSelection(Vec2 delta)
{
    for (OndrelNode* node : _patch->GetSelectedNodes())
        node->SetPositionNow(node->GetPosition() + delta);
}

void OndrelNode::ShowMenu(const Event& event)
{
    if (event.editor)
        event.editor->ShowMenu(this, GetBounds(), GetMenu());
}

std::vector<std::string> OndrelNode::GetMenu()
{
    std::vector<std::string> items{"Cut", "Copy", "Group", "Help", "Delete"};
    // Expose and Unexpose are offered only for exposable kinds inside a sub-patch.
    if (CanExpose() && _patch->GetParent())
        items.push_back(IsExposed() ? "Unexpose" : "Expose");
    return items;
}

void OndrelNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item == "Delete") {
        // Selects this node first, so the editor's selection commands include it.
        _patch->Select(this);
        editor->DeleteSelection();
    } else if (item == "Cut") {
        _patch->Select(this);
        editor->Copy();
        editor->DeleteSelection();
    } else if (item == "Copy") {
        _patch->Select(this);
        editor->Copy();
    } else if (item == "Group") {
        _patch->Select(this);
        _patch->GroupSelection();
    } else if (item == "Help") {
        editor->ShowHelp(GetType());
    } else if (item == "Expose") {
        Expose(Vec2(0, 0));
    } else if (item == "Unexpose") {
        Unexpose();
    }
}

void OndrelNode::DisconnectAll()
{
    // Unexposes first, then disconnects every input and clears every output's wires.
    if (IsExposed())
        Unexpose();
    for (OndrelInput* input : GetInputs())
        input->Connect(nullptr, true);
    for (OndrelOutput* output : GetOutputs())
        output->DisconnectAll();
}

void OndrelNode::Delete()
{
    DisconnectAll();
    // Destroys this node: nothing may touch it afterwards.
    _patch->Remove(this);
}

void OndrelNode::RecordState()
{
    StateManager& history = GetStateManager();
    // Nothing is recorded unless the history is recording. Otherwise the whole archived node goes
    // into a single step.
    if (!history.recording)
        return;
    rapidjson::Document state(rapidjson::kObjectType);
    Archive(state, state.GetAllocator());
    history.Transition(std::make_unique<SetNodeState>(_id, state), "");
}

void OndrelNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    // Existing members are kept, so a kind's archive can add keys before or after these.
    if (!object.IsObject())
        object.SetObject();
    object.AddMember("type", JsonText(GetType(), allocator), allocator);
    object.AddMember("id", JsonText(_id, allocator), allocator);
    object.AddMember("position", Vec2ToJson(_position, allocator), allocator);
    if (_controlRate)
        object.AddMember("sampleRate", JsonText("control", allocator), allocator);
    if (_exposed)
        object.AddMember("exposedPosition", Vec2ToJson(_exposedPosition, allocator), allocator);
}

void OndrelNode::UnArchive(const JsonReader& object)
{
    if (!object.IsObject())
        return;
    Vec2 position;
    if (object.Has("position")) {
        Vec2FromJson(object.Member("position"), position);
        // Setting the display position too places a loaded node without gliding in.
        _displayPosition = position;
        SetPosition(position);
    }
    if (object.Has("exposedPosition")) {
        Vec2 exposed;
        Vec2FromJson(object.Member("exposedPosition"), exposed);
        // Exposure is attempted first. `SetExposedPosition` then records the position and moves
        // the widget if one is exposable.
        if (CanExpose())
            Expose(Vec2(0, 0));
        SetExposedPosition(exposed);
    }
    // Only `"control"` changes the rate. A missing or different member leaves it as it was.
    if (object.Member("sampleRate").As<std::string>() == "control")
        SetControlRate(1);
}

void OndrelNode::Expose(Vec2 position)
{
    // A record or document from outside may name a node that has nothing to expose.
    OndrelWidget* widget = GetExposableWidget();
    if (_exposed || !_patch->GetParent() || !widget)
        return;
    // Records the reverse step: undo unexposes the node.
    GetStateManager().Transition(std::make_unique<::Unexpose>(_id), "");
    _exposed = true;
    _exposedPosition = position;
    widget->SetPosition(position);
}

void OndrelNode::Unexpose()
{
    if (!_exposed || !_patch->GetParent())
        return;
    // Records exposure at the current position as the reverse step, so undo restores the widget
    // where it was.
    GetStateManager().Transition(std::make_unique<::Expose>(_id, _exposedPosition), "");
    _exposed = false;
}

void OndrelNode::SetExposedPosition(Vec2 position)
{
    GetStateManager().Transition(std::make_unique<::SetExposedPosition>(_id, _exposedPosition), "");
    _exposedPosition = position;
    if (_patch->GetParent())
        if (OndrelWidget* widget = GetExposableWidget())
            widget->SetPosition(position);
}

void OndrelNode::SetControlRate(int controlRate)
{
    GetStateManager().Transition(std::make_unique<SetNodeSampleRate>(_id, _controlRate), "");
    // Any nonzero argument is stored as 1.
    _controlRate = controlRate ? 1 : 0;
}

void OndrelNode::OnDoubleClick(OndrelEditor*) {}

void OndrelNode::ProcessMidi(const MidiEvent& event)
{
    for (OndrelWidget* widget : GetWidgets())
        widget->ProcessMidi(event);
}

void OndrelNode::Animate()
{
    // Moves 10% of the remaining gap per frame. Display 0 and position 100 give 10, then 19, then
    // 27.1.
    _displayPosition = _displayPosition * 0.9f + _position * 0.1f;
    // Of the widgets only inputs animate, ending a rewiring's cross-fade; the listed ports
    // spare every node a fresh list of its widgets on every frame.
    for (OndrelInput* input : GetInputs())
        input->Animate();
}

Box OndrelNode::GetBounds()
{
    Vec2 p = _displayPosition;
    switch (GetShape()) {
    case 0:
    // Kinds with shape 0 or 2 are a box from the display position; kinds with shape 1 are a circle
    // centred on it.
    case 2: return Box(p, p + Vec2(GetWidth(), GetHeight()));
    case 1: {
        float r = GetRadius();
        return Box(p - Vec2(r, r), p + Vec2(r, r));
    }
    default: return Box();
    }
}

bool OndrelNode::Contains(Vec2 point)
{
    switch (GetShape()) {
    case 0:
    case 2: return GetBounds().ContainsStrictly(point);
    // The circle test uses `_position`, while the box test goes through `GetBounds`, which uses
    // the display position.
    case 1: return (point - _position).GetLength() < GetRadius();
    default: return false;
    }
}

void OndrelNode::DrawUnderlay(DrawContext& vg)
{
    vg.Save();
    vg.Translate(_displayPosition.x, _displayPosition.y);
    for (OndrelWidget* widget : GetWidgets())
        widget->DrawUnderlay(vg);
    vg.Restore();
}

void OndrelNode::DrawWires(DrawContext& vg, const Box& view, float zoom)
{
    for (OndrelWidget* widget : GetWidgets()) {
        if (OndrelInput* input = widget->AsInput())
            input->DrawWire(vg, view, zoom);
        else if (OndrelOutput* output = widget->AsOutput())
            output->DrawFreeWire(vg, zoom);
    }
}

void OndrelNode::Draw(DrawContext& vg, const DrawInfo& info)
{
    // Advances by 1/60 on each call until it reaches 1, including calls that end early because the
    // node is off view.
    _fade = std::min(_fade + 1.0 / FadeFrames, 1.0);
    DrawInfo d = info;
    d.fade = float(_fade);
    Box bounds = GetBounds();
    if (bounds.IntersectWith(info.view).IsEmpty())
        return;
    int shape = GetShape();
    // Shape 2 draws no frame or fill, only its title and widgets.
    if (shape != 2) {
        vg.BeginPath();
        if (shape == 1)
            vg.Circle(_displayPosition.x, _displayPosition.y, GetRadius());
        else
            DrawFrame(vg, bounds, GetCornerRadius(), _fade);
        // The fill waits until the outline has been fully traced.
        if (_fade >= 1) {
            DrawColour fill = RGBA(17, 29, 38);
            fill.a = GetFillAlpha();
            vg.SetFillColour(fill);
            vg.Fill();
        }
        if (_hovered) {
            vg.SetStrokeColour(RGBA(255, 255, 255));
            // Width scales with 1/zoom so the line keeps roughly the same size on screen; hover
            // takes precedence over selection.
            vg.SetStrokeWidth(1 / info.zoom + 3);
        } else if (_patch->IsSelected(this)) {
            vg.SetStrokeColour(RGBA(212, 20, 90));
            vg.SetStrokeWidth(1 / info.zoom + 3);
        } else {
            vg.SetStrokeColour(RGBA(41, 62, 77));
            vg.SetStrokeWidth(1 / info.zoom + 1);
        }
        vg.Stroke();
    }
    vg.Save();
    vg.Translate(_displayPosition.x, _displayPosition.y);
    if (HasTitle())
        PortDrawing::UprightText(vg, GetTitleOffset(), 12, GetTitleAlign(), RGBA(130, 209, 224), GetType());
    std::vector<OndrelWidget*> widgets = GetWidgets();
    for (OndrelWidget* widget : widgets) {
        Assert(widget);
        widget->Draw(vg, d);
    }
    // Overlays go after every widget's main draw, so an enlarged dragged knob covers its
    // neighbours.
    for (OndrelWidget* widget : widgets)
        widget->DrawOverlay(vg);
    vg.Restore();
    if (GetEditor()->ShowsLoads() && ShowsLoad())
        DrawLoad(vg);
}

void OndrelNode::DrawFrame(DrawContext& vg, const Box& box, float r, double fade)
{
    float x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y;
    if (fade >= 1) {
        vg.RoundedRect(x0, y0, x1 - x0, y1 - y0, r);
        return;
    }
    // The outline is traced piece by piece while the node fades in.
    constexpr float pi = std::numbers::pi_v<float>;
    struct Piece {
        bool arc;
        Vec2 from, to; // a line's ends, or an arc's centre in `from`
        float a0, a1;
    };
    const Piece pieces[8] = {
        {false, {x0 + r, y0}, {x1 - r, y0}, 0, 0},
        {true, {x1 - r, y0 + r}, {}, 1.5f * pi, 2 * pi},
        {false, {x1, y0 + r}, {x1, y1 - r}, 0, 0},
        {true, {x1 - r, y1 - r}, {}, 0, 0.5f * pi},
        {false, {x1 - r, y1}, {x0 + r, y1}, 0, 0},
        {true, {x0 + r, y1 - r}, {}, 0.5f * pi, pi},
        {false, {x0, y1 - r}, {x0, y0 + r}, 0, 0},
        {true, {x0 + r, y0 + r}, {}, pi, 1.5f * pi},
    };
    // Each of the 8 pieces takes an eighth of the fade. At fade 0.3, s is 2.4: the top line and
    // the top-right arc are drawn whole, the right side 40% of the way, and nothing more.
    float s = float(8 * fade);
    vg.MoveTo(x0 + r, y0);
    for (int k = 1; k <= 8; ++k) {
        // Written as `!(s > …)` so a NaN fade draws no pieces.
        if (!(s > float(k - 1)))
            break;
        float t = std::clamp(s - float(k - 1), 0.0f, 1.0f);
        const Piece& piece = pieces[k - 1];
        if (piece.arc) {
            vg.Arc(piece.from.x, piece.from.y, r, piece.a0, piece.a0 + (piece.a1 - piece.a0) * t,
                   ArcDirection::Increasing);
        } else {
            Vec2 end = piece.from + (piece.to - piece.from) * t;
            vg.LineTo(end.x, end.y);
        }
    }
}

void OndrelNode::DrawLoad(DrawContext& vg)
{
    SgPatch* engine = GetEnginePatch();
    double load = engine ? GetLoad() / engine->GetTotalTime() : 0;
    // Smoothed with 1% of each new reading. A steady load fraction of 0.05 approaches "5.00%".
    _load = 0.01 * load + 0.99 * _load;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", 100 * _load);
    Box bounds = GetBounds();
    Vec2 centre = (bounds.min + bounds.max) * 0.5f;
    vg.Save();
    vg.Translate(centre.x, centre.y);
    // Flips the y axis for the label drawn around the node's centre.
    vg.Scale(1, -1);
    vg.SetFontFace("sans");
    vg.SetFontSize(24);
    vg.SetTextAlign(TextAlign::Center | TextAlign::Middle);
    DrawBounds box;
    vg.MeasureText(0, 0, text, &box);
    vg.BeginPath();
    vg.RoundedRect(box.minX - 5, box.minY - 5, box.maxX - box.minX + 10, box.maxY - box.minY + 10, 10);
    DrawColour fill = RGBA(17, 29, 38);
    fill.a = 0.8f;
    vg.SetFillColour(fill);
    vg.Fill();
    vg.SetFillColour(RGBAf(1, 1, 1, 0.8f));
    vg.DrawText(0, 0, text);
    vg.Restore();
}

void OndrelNode::BindEnginePorts(const std::shared_ptr<SgNode>& node)
{
    // Each engine port is matched to the editor port of the same name, and the assertion requires
    // that one exists.
    for (SgNode::Input* port : node->GetInputs()) {
        OndrelInput* input = FindInput(port->name);
        Assert(input);
        input->SetEnginePort(port);
    }
    for (SgNode::Output* port : node->GetOutputs()) {
        OndrelOutput* output = FindOutput(port->name);
        Assert(output);
        output->SetEnginePort(port);
    }
}

void OndrelNode::AddEngineNode(const std::shared_ptr<SgNode>& node) { GetEnginePatch()->AddNode(node); }

void OndrelNode::RemoveEngineNode(const std::shared_ptr<SgNode>& node) { GetEnginePatch()->RemoveNode(node.get()); }

float OndrelNode::GetEngineNodeTime(const std::shared_ptr<SgNode>& node)
{
    return float(GetEnginePatch()->GetNodeTime(node.get()));
}
