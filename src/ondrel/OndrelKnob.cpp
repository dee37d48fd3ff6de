/*
 * A knob input port that holds its own value within a min–max range while unconnected and behaves
 * as an ordinary port once a wire reaches it. Mouse drags, typed menu entries, MIDI controller
 * messages and undo all change the value. Each change updates `_value` and passes the number on to
 * the port through `OndrelInput`. Undo steps go to the node's state manager as records that carry
 * the node ID, the knob's input index and the old value. Drags and MIDI bursts each record a
 * single step, when they finish.
 */
#include "ondrel/OndrelKnob.h"

#include "audio2/MidiEvent.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/PortDrawing.h"
#include "ondrel/UndoRecords.h"
#include "util/Format.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// NaN gives the minimum.
float Clamp(double v, float min, float max) { return !(v >= min) ? min : v > max ? max : float(v); }

// A number the way a stream reads one; nothing when no number starts the text.
std::optional<float> ReadFloat(const std::string& text)
{
    std::istringstream in(text);
    float value = 0;
    // A stream read fails on text that doesn't start with a number. A result that isn't finite is
    // also refused, so typed text never makes a range end or value inf or NaN.
    if (!(in >> value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

OndrelKnob::OndrelKnob(OndrelNode* node, std::string name, Vec2 position)
    : OndrelInput(node, std::move(name), position)
{
    // Pushes the default 0.5 to the port at construction, matching the `_value` default.
    OndrelInput::SetValueNow(0.5f);
}

// Gives -1 when the node does not list this knob among its inputs. Undo records locate the knob by
// node ID and this index.
int OndrelKnob::_Index() { return _node->IndexOfInput(this); }

void OndrelKnob::SetValue(float value, bool silent)
{
    value = Clamp(value, _min, _max);
    // The step is recorded before `_value` changes, so the record holds the value that undo
    // returns to.
    if (!silent)
        _node->GetStateManager().Transition(std::make_unique<SetKnobValue>(_node->GetID(), _Index(), _value),
                                            "Set Knob value");
    _value = value;
    OndrelInput::SetValue(value);
}

void OndrelKnob::SetValueNow(float value)
{
    _value = value;
    OndrelInput::SetValueNow(value);
}

void OndrelKnob::SetMin(float min)
{
    _node->GetStateManager().Transition(std::make_unique<SetKnobMin>(_node->GetID(), _Index(), _min), "Set knob min");
    _min = min;
}

void OndrelKnob::SetMax(float max)
{
    _node->GetStateManager().Transition(std::make_unique<SetKnobMax>(_node->GetID(), _Index(), _max), "Set knob max");
    _max = max;
}

void OndrelKnob::SetCC(int cc)
{
    _node->GetStateManager().Transition(std::make_unique<SetKnobCC>(_node->GetID(), _Index(), _cc), "Set knob CC");
    _cc = cc;
}

// While connected this reads the incoming level, so drawing and `GetNormalized` follow the signal
// rather than the stored value.
float OndrelKnob::GetValue() { return _connection ? GetLevel() : _value; }

float OndrelKnob::GetNormalized()
{
    // An empty range (missing range keys give one) would divide by zero.
    if (_max == _min)
        return 0;
    // Range 0..10 with value 2.5 gives 0.25. A value outside the range gives a result below 0 or
    // above 1.
    return (GetValue() - _min) / (_max - _min);
}

float OndrelKnob::_FromNormalized(double t) const
{
    // In double: with ends near the float limit the float terms overflow to inf - inf.
    return Clamp((1 - t) * double(_min) + t * double(_max), _min, _max);
}

// Silent, so no undo step is recorded.
void OndrelKnob::SetNormalized(float t) { SetValue(_FromNormalized(t), true); }

bool OndrelKnob::Contains(Vec2 point) { return (point - _position).GetLength() < _knobRadius; }

bool OndrelKnob::ProcessEvent(Event& event)
{
    // A connected knob takes only presses inside it: a double click turns the knob into an
    // expression, and a single press starts dragging a wire from it.
    if (_connection) {
        if (!event.Is(EventType::MouseDown) || !Contains(event.position))
            return false;
        if (event.doubleClick) {
            if (event.editor)
                SetToExpression(event.editor);
        } else {
            StartConnecting(event, _node);
        }
        return true;
    }
    if (event.Is(EventType::MouseDown)) {
        if (!Contains(event.position))
            return false;
        if (event.button == RightButton) {
            if (event.editor) {
                // A square around the knob in node coordinates, shifted by `event.origin` for the
                // menu.
                Box bounds(_position - Vec2(_knobRadius, _knobRadius), _position + Vec2(_knobRadius, _knobRadius));
                event.editor->ShowMenu(this, bounds + event.origin, GetMenu());
            }
            return true;
        }
        // Snapshot for the drag: the start position in the range, and the value that undo returns
        // to.
        _dragStart = GetNormalized();
        _pressValue = _value;
        _dragging = true;
        return true;
    }
    // After a press, every later event belongs to the drag, even outside the knob, until the mouse
    // is released.
    if (!_dragging)
        return false;
    if (event.Is(EventType::MouseDrag) || event.Is(EventType::MouseUp))
        _Drag(event);
    return true;
}

void OndrelKnob::_Drag(const Event& event)
{
    Vec2 p = event.position - _position;
    // Right and down both add. For example, range 0..1 with the drag starting at 0.5 and the mouse
    // moved 40 right and 60 down gives 0.5 + 100/400 = 0.75. 400 units of combined movement cross
    // the whole range.
    float v = _FromNormalized(double(_dragStart) + (double(p.x) + double(p.y)) / 400);
    _value = v;
    OndrelInput::SetValue(v);
    // Only the release records a step, using the value from the press, so intermediate drag values
    // leave no history.
    if (event.Is(EventType::MouseUp)) {
        // The whole drag is one step back to the value at the press.
        _node->GetStateManager().Transition(std::make_unique<SetKnobValue>(_node->GetID(), _Index(), _pressValue),
                                            "Set Knob value");
        _dragging = false;
    }
}

void OndrelKnob::ProcessMidi(const MidiEvent& event)
{
    if (event.type == MidiEvent::CC) {
        if (_learning) {
            // While learning, the first CC number heard is adopted. Its value then applies at
            // once, because `_cc` now matches.
            SetCC(event.number);
            _learning = false;
        }
        if (_cc == event.number) {
            _changedByMidi = true;
            // A CC value of 64 gives 64/128 = 0.5 of the range, and 127 gives 127/128.
            float v = _FromNormalized(double(float(event.value) * (1.0f / 128)));
            _value = v;
            OndrelInput::SetValue(v);
        }
    } else if (event.type == MidiEvent::BeginCC) {
        // Marks the value at the start of a burst of CC messages; the end of the burst records one
        // step back to it.
        _burstStart = _value;
    } else if (event.type == MidiEvent::EndCC) {
        if (_changedByMidi) {
            _changedByMidi = false;
            _node->GetStateManager().Transition(std::make_unique<SetKnobValue>(_node->GetID(), _Index(), _burstStart),
                                                "Set Knob value");
        }
    }
}

std::vector<std::string> OndrelKnob::GetMenu() const
{
    std::vector<std::string> items{"Set Min", "Set Max", "Set Value"};
    // The label embeds the assigned CC number. `PerformMenuCommand` recognises it by building the
    // same string.
    items.push_back(_cc < 0 ? std::string("Learn Midi CC") : Format("Unassign Midi CC %", _cc));
    return items;
}

void OndrelKnob::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    if (item == "Learn Midi CC") {
        _learning = true;
        return;
    }
    if (_cc >= 0 && item == Format("Unassign Midi CC %", _cc)) {
        SetCC(-1);
        return;
    }
    // Any item not matched here is ignored.
    float initial = 0;
    if (item == "Set Value")
        initial = GetValue();
    else if (item == "Set Min")
        initial = _min;
    else if (item == "Set Max")
        initial = _max;
    else
        return;
    // The dialog does not block: the knob may be deleted before the answer comes.
    WeakPtr<OndrelCommandTarget> self(this);
    // The dialog starts with the current value as text. The callback captures the item by value
    // because it may run after this call returns.
    editor->EditText(item, Format("%", initial), [self, item](const std::string& text) {
        auto* knob = static_cast<OndrelKnob*>(self.Get());
        std::optional<float> value = ReadFloat(text);
        // Text that doesn't parse is ignored, as is a knob that no longer exists.
        if (!knob || !value)
            return;
        if (item == "Set Value")
            knob->SetValue(*value);
        else if (item == "Set Min")
            knob->SetMin(*value);
        else
            knob->SetMax(*value);
    });
}

void OndrelKnob::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    object.SetObject();
    object.AddMember("value", double(_value), allocator);
    object.AddMember("min", double(_min), allocator);
    object.AddMember("max", double(_max), allocator);
    // A knob with no controller (`_cc` of -1) is saved without the key.
    if (_cc >= 0)
        object.AddMember("CC", _cc, allocator);
}

void OndrelKnob::UnArchive(const JsonReader& object)
{
    // Missing or malformed numbers read as 0, as absent ones always have.
    SetMin(ReadOwnKey<float>(object, "min").value_or(0));
    SetMax(ReadOwnKey<float>(object, "max").value_or(0));
    SetValueNow(ReadOwnKey<float>(object, "value").value_or(0));
    // A knob without a controller is saved without the key.
    if (!object.Has("CC"))
        SetCC(-1);
    else if (std::optional<int32_t> cc = object.Member("CC").As<int32_t>())
        SetCC(*cc);
}

void OndrelKnob::DrawUnderlay(DrawContext& vg)
{
    bool labelled = _labelShown && !_label.empty();
    // The hit and layout box is the knob circle, widened to take in the label below it when one is
    // shown.
    _bounds = PortDrawing::Bounds(vg, _position, _knobRadius, nullptr, PortDrawing::LabelBelow);
    if (labelled) {
        Box label = PortDrawing::Bounds(vg, _position - Vec2(0, _knobRadius - 10), 0, &_label, PortDrawing::LabelBelow);
        _bounds = _bounds.Union(label);
    }
}

void OndrelKnob::_DrawArcs(DrawContext& vg, float radius, float fade)
{
    constexpr float start = 10.2102f, end = 5.4978f;
    // `angle(0)` is `start` and `angle(1)` is `end`; each arc runs from `angle(t)` back to
    // `start`.
    auto angle = [](float t) { return (1 - t) * start + t * end; };
    vg.SetStrokeWidth(5);
    vg.SetLineCap(LineCap::Round);
    vg.BeginPath();
    vg.Arc(0, 0, radius, angle(fade), start, ArcDirection::Increasing);
    vg.SetStrokeColour(RGBA(54, 82, 101));
    vg.Stroke();
    // The value arc grows with the node's fade-in. A value outside the range is drawn at the
    // nearer end of the track.
    float t = std::clamp(GetNormalized(), 0.0f, 1.0f) * fade;
    vg.BeginPath();
    vg.Arc(0, 0, radius, angle(t), start, ArcDirection::Increasing);
    vg.SetStrokeColour(_connection ? RGBA(99, 214, 254) : RGBA(31, 239, 128));
    vg.Stroke();
}

void OndrelKnob::Draw(DrawContext& vg, const DrawInfo& info)
{
    vg.Save();
    vg.Translate(_position.x, _position.y);
    if (_connection)
        _DrawPort(vg, info);
    // While dragging, the arcs are drawn enlarged by `DrawOverlay` instead of here.
    if (!_dragging)
        _DrawArcs(vg, _knobRadius, info.fade);
    if (_labelShown && !_label.empty()) {
        vg.Save();
        vg.Translate(0, -_knobRadius + 10);
        PortDrawing::Label(vg, _label, PortDrawing::LabelBelow);
        vg.Restore();
    }
    vg.Restore();
}

void OndrelKnob::DrawOverlay(DrawContext& vg)
{
    if (!_dragging)
        return;
    vg.Save();
    vg.Translate(_position.x, _position.y);
    vg.BeginPath();
    // A dark disc 20 units wider than the knob sits behind arcs drawn at 1.5 times the radius, at
    // full fade.
    vg.Circle(0, 0, _knobRadius + 20);
    vg.SetFillColour(RGBAf(0, 0, 0, 0.9f));
    vg.Fill();
    _DrawArcs(vg, 1.5f * _knobRadius, 1);
    vg.Restore();
}
