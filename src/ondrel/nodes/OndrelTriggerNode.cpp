/*
 * Implements the Trigger node. A button press stores the button's on-state into the engine node's
 * atomic, and a learned note is stored both in the engine and on the button. Menu labels are built
 * from the current state by `_ToggleItem` and `_LearnItem`, and `PerformMenuCommand` matches the
 * chosen string against those same helpers, so labels and dispatch agree. `Archive` and
 * `UnArchive` carry the toggle mode, the on-state and the note.
 */
#include "ondrel/nodes/OndrelTriggerNode.h"

#include "audio2/MidiEvent.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/NodeSettings.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Format.h"

OndrelTriggerNode::OndrelTriggerNode(OndrelPatch* patch, UUID id)
    : OndrelExposableNode(patch, id)
    , _engineNode(std::make_shared<SgTriggerNode>())
{
    SetExposedDisplay(&_button);
    _button.SetPosition(Vec2(60, 20));
    _button.SetRadius(15);
    // The engine reads its state every block: no recompile.
    _button.SetOnPress([this] { _engineNode->_state.store(_button.IsOn(), std::memory_order_relaxed); });
    _out.SetEnginePort(&_engineNode->trigger);
}

OndrelTriggerNode::~OndrelTriggerNode() = default;

float OndrelTriggerNode::GetLoad() { return GetEngineNodeTime(_engineNode); }

std::string OndrelTriggerNode::_ToggleItem() const { return _button.GetToggle() ? "[x] Toggle" : "[ ] Toggle"; }

std::string OndrelTriggerNode::_LearnItem() const
{
    // A note of -1 means unassigned; note 60 reads "Unassign Note 60".
    return _note == -1 ? std::string("Learn Midi Note") : Format("Unassign Note %", _note);
}

std::vector<std::string> OndrelTriggerNode::GetMenu()
{
    std::vector<std::string> items = OndrelNode::GetMenu();
    items.push_back(_ToggleItem());
    items.push_back(_LearnItem());
    return items;
}

void OndrelTriggerNode::_SetNote(int note)
{
    RecordState();
    _note = note;
    _engineNode->_note.store(note, std::memory_order_relaxed);
    _button.SetNote(note);
}

void OndrelTriggerNode::_SetToggle(bool toggle)
{
    RecordState();
    _toggle = toggle;
    _button.SetToggle(toggle);
}

void OndrelTriggerNode::PerformMenuCommand(const std::string& item, OndrelEditor* editor)
{
    // The chosen item is compared with a freshly built label, which matches only while `_note` is
    // still what it was when the menu was shown.
    if (item == _LearnItem()) {
        if (_note == -1)
            _learning = true;
        else
            _SetNote(-1);
    } else if (item == _ToggleItem()) {
        _SetToggle(!_button.GetToggle());
    } else {
        OndrelNode::PerformMenuCommand(item, editor);
    }
}

void OndrelTriggerNode::ProcessMidi(const MidiEvent& event)
{
    // Any channel's note-on teaches the note; it then lights the button as well.
    if (_learning && event.type == MidiEvent::NoteOn) {
        _SetNote(event.number);
        _learning = false;
    }
    // The base handler still gets every event, including the note-on that was just learned.
    OndrelNode::ProcessMidi(event);
}

void OndrelTriggerNode::Archive(rapidjson::Value& object, JsonAllocator& allocator)
{
    OndrelNode::Archive(object, allocator);
    object.AddMember("toggle", _toggle, allocator);
    object.AddMember("state", _button.IsOn(), allocator);
    // `midiNote` is written only when a note is assigned; loading falls back to -1.
    if (_note != -1)
        object.AddMember("midiNote", _note, allocator);
}

void OndrelTriggerNode::UnArchive(const JsonReader& object)
{
    OndrelNode::UnArchive(object);
    // Only JSON true counts as true: "toggle": 1 loads as momentary.
    if (object.Has("toggle"))
        _SetToggle(object.Member("toggle").As<bool>() == true);
    if (object.Has("state")) {
        bool on = object.Member("state").As<bool>() == true;
        // The loaded state is set on the button and the engine directly, without `RecordState`.
        _button.SetOn(on);
        _engineNode->_state.store(on, std::memory_order_relaxed);
    }
    if (std::optional<int32_t> note = ReadSettingOr<int32_t>(object, "midiNote", GetType(), -1))
        _SetNote(*note);
}

static OndrelNodeRegistration<OndrelTriggerNode> triggerRegistration("Trigger");
