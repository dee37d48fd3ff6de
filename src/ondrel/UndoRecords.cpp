/*
 * Defines the model's undo records. Each one is built either from the values an edit captures or,
 * through the factory, from a JsonReader over its archived object, and Archive writes back the
 * same keys the reading constructor reads. Apply finds the node or patch by id through the editor
 * and then calls the ordinary editing operation; SetNodeState and RemoveNode also switch recording
 * off for one part of the work. Records that carry a whole node or node state keep a deep copy in
 * a RecordJson, so they stay valid after the document they came from is gone.
 */
#include "ondrel/UndoRecords.h"

#include "ondrel/JsonValues.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "util/Assert.h"

namespace {

// A node's archive fits in one block; a larger object takes a block of its own size.
constexpr size_t RecordBlockBytes = 1024;

// The pools share one stateless base allocator, which they would otherwise allocate each.
rapidjson::CrtAllocator recordBase;

// A record's object, or null for a record being refused.
const rapidjson::Value& ObjectOrNull(const JsonReader& object)
{
    // A default-constructed rapidjson Value is null. Because it is static, the reference returned
    // below stays valid after the call.
    static const rapidjson::Value none;
    // Only an object is passed through; anything else yields the null value, so RecordJson always
    // has something to copy.
    return object.IsObject() ? *object.GetValue() : none;
}

} // namespace

// The pool takes chunks of RecordBlockBytes from the shared CrtAllocator, so a small record holds
// about one kilobyte rather than a full default-sized chunk.
RecordJson::RecordJson(const rapidjson::Value& value)
    : _allocator(RecordBlockBytes, &recordBase)
{
    // CopyFrom deep-copies into this record's own pool, so the record does not depend on the
    // document or allocator the value came from.
    _value.CopyFrom(value, _allocator);
}

Connect::Connect(const UUID& from, int64_t output, const UUID& to, int64_t input)
    : _from(from)
    , _output(output)
    , _to(to)
    , _input(input)
{
}

// Port numbers are read as int32 and default to 0. A read that fails marks the reader, and
// UndoRegistration then drops the record.
Connect::Connect(JsonReader& in)
    : _from(in.Read<UUID>("from"))
    , _output(in.Read<int32_t>("output", 0))
    , _to(in.Read<UUID>("to"))
    , _input(in.Read<int32_t>("input", 0))
{
}

void Connect::Apply(OndrelEditor* editor)
{
    // Both nodes must still exist and both port numbers must be in range; otherwise the record
    // does nothing.
    OndrelNode* from = editor->FindNode(_from);
    OndrelNode* to = editor->FindNode(_to);
    if (!from || !to)
        return;
    OndrelOutput* output = from->OutputAt(_output);
    OndrelInput* input = to->InputAt(_input);
    if (!output || !input)
        return;
    // Connect itself refuses ports of two patches.
    input->Connect(output, true);
}

void Connect::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("from", JsonText(_from, allocator), allocator);
    // Port numbers are written as int32, the width the reading constructor uses.
    object.AddMember("output", int32_t(_output), allocator);
    object.AddMember("to", JsonText(_to, allocator), allocator);
    object.AddMember("input", int32_t(_input), allocator);
}

Disconnect::Disconnect(JsonReader& in)
    : _node(in.Read<UUID>("node"))
    , _input(in.Read<int32_t>("input", 0))
{
}

void Disconnect::Apply(OndrelEditor* editor)
{
    // Connecting the input to null clears its wire. A missing node or an input number out of range
    // makes this a no-op.
    if (OndrelNode* node = editor->FindNode(_node))
        if (OndrelInput* input = node->InputAt(_input))
            input->Connect(nullptr, true);
}

void Disconnect::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    object.AddMember("input", int32_t(_input), allocator);
}

// The value key differs per kind and is passed in by the subclass, because a virtual _Key cannot
// be dispatched to the subclass from the base constructor.
template <typename Value>
KnobRecord<Value>::KnobRecord(JsonReader& in, const char* key)
    : _node(in.Read<UUID>("node"))
    , _knob(in.Read<int32_t>("knob", 0))
    , _value(in.Read<Value>(key, Value(0)))
{
}

template <typename Value>
void KnobRecord<Value>::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        if (auto* knob = dynamic_cast<OndrelKnob*>(node->InputAt(_knob)))
            _Set(*knob, _value);
}

template <typename Value>
void KnobRecord<Value>::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    object.AddMember("knob", _knob, allocator);
    // Float values are written as double. The int32 CC value is written as it is.
    if constexpr (std::is_same_v<Value, float>)
        object.AddMember(rapidjson::StringRef(_Key()), double(_value), allocator);
    else
        object.AddMember(rapidjson::StringRef(_Key()), _value, allocator);
}

// Member definitions live only in this file, so the two value types used by the knob kinds are
// instantiated here for other files to link against.
template class KnobRecord<float>;
template class KnobRecord<int32_t>;

void SetKnobValue::_Set(OndrelKnob& knob, float value) const { knob.SetValue(value); }
void SetKnobMin::_Set(OndrelKnob& knob, float value) const { knob.SetMin(value); }
void SetKnobMax::_Set(OndrelKnob& knob, float value) const { knob.SetMax(value); }
void SetKnobCC::_Set(OndrelKnob& knob, int32_t value) const { knob.SetCC(value); }

SetNodeState::SetNodeState(const UUID& node, const rapidjson::Value& state)
    : _node(node)
    , _state(state)
{
}

SetNodeState::SetNodeState(JsonReader& in)
    : _node(in.Read<UUID>("node"))
    , _state(ObjectOrNull(in.ReadObject("state")))
{
}

void SetNodeState::Apply(OndrelEditor* editor)
{
    OndrelNode* node = editor->FindNode(_node);
    if (!node)
        return;
    // RecordState runs while recording still has the caller's setting. The guard below covers only
    // UnArchive, so whatever edits the restore makes are not recorded.
    node->RecordState();
    StateManager::NoRecording restoring(editor->GetStateManager());
    node->UnArchive(JsonReader(_state.Get()));
}

void SetNodeState::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    // This Value constructor deep-copies into the output's allocator, leaving the record's own
    // copy intact for later applies or saves.
    object.AddMember("state", rapidjson::Value(_state.Get(), allocator), allocator);
}

UndoNodePosition::UndoNodePosition(JsonReader& in)
    : _node(in.Read<UUID>("node"))
{
    Vec2FromJson(in.Member("position"), _position);
}

void UndoNodePosition::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        node->SetPosition(_position);
}

void UndoNodePosition::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("position", Vec2ToJson(_position, allocator), allocator);
    object.AddMember("node", JsonText(_node, allocator), allocator);
}

Unexpose::Unexpose(JsonReader& in)
    : _node(in.Read<UUID>("node"))
{
}

void Unexpose::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        node->Unexpose();
}

void Unexpose::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
}

Expose::Expose(JsonReader& in)
    : _node(in.Read<UUID>("node"))
{
    Vec2FromJson(in.Member("position"), _position);
}

void Expose::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        node->Expose(_position);
}

void Expose::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    object.AddMember("position", Vec2ToJson(_position, allocator), allocator);
}

SetExposedPosition::SetExposedPosition(JsonReader& in)
    : _node(in.Read<UUID>("node"))
{
    Vec2FromJson(in.Member("position"), _position);
}

void SetExposedPosition::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        node->SetExposedPosition(_position);
}

void SetExposedPosition::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    object.AddMember("position", Vec2ToJson(_position, allocator), allocator);
}

SetNodeSampleRate::SetNodeSampleRate(JsonReader& in)
    : _node(in.Read<UUID>("node"))
    , _controlRate(in.Read<std::string>("sampleRate") == "control" ? 1 : 0)
{
}

void SetNodeSampleRate::Apply(OndrelEditor* editor)
{
    if (OndrelNode* node = editor->FindNode(_node))
        node->SetControlRate(_controlRate);
}

void SetNodeSampleRate::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    // Any nonzero rate is written as "control", which reads back as 1.
    object.AddMember("sampleRate", JsonText(_controlRate ? "control" : "audio", allocator), allocator);
    object.AddMember("node", JsonText(_node, allocator), allocator);
}

RemoveNode::RemoveNode(JsonReader& in)
    : _node(in.Read<UUID>("node"))
{
}

void RemoveNode::Apply(OndrelEditor* editor)
{
    OndrelNode* node = editor->FindNode(_node);
    if (!node)
        return;
    // Wires left by a history from outside or a step that failed would point at the
    // destroyed ports; they go unrecorded, as the record restores the node alone.
    {
        // The guard ends with this block, so the removal below runs with the caller's recording
        // setting restored.
        StateManager::NoRecording unlinking(editor->GetStateManager());
        node->DisconnectAll();
    }
    node->GetPatch()->Remove(node);
}

void RemoveNode::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
}

InsertNode::InsertNode(const UUID& patch, const rapidjson::Value& node, uint64_t index)
    : _patch(patch)
    , _node(node)
    , _index(index)
{
}

InsertNode::InsertNode(JsonReader& in)
    : _patch(in.Read<UUID>("patch"))
    , _node(ObjectOrNull(in.ReadObject("node")))
    , _index(in.Read<uint64_t>("index", 0))
{
    // The embedded node must have a "type" and an "id" that read cleanly. If it does not, the
    // outer reader is failed, and UndoRegistration drops the record.
    JsonReader node(_node.Get());
    node.Read<std::string>("type");
    node.Read<UUID>("id");
    if (node.Failed())
        in.Fail();
}

void InsertNode::Apply(OndrelEditor* editor)
{
    OndrelPatch* patch = editor->FindPatch(_patch);
    if (!patch)
        return;
    // UnArchiveNode builds a fresh node from the stored copy and leaves that copy unchanged. A
    // null result leaves the patch untouched.
    std::unique_ptr<OndrelNode> node = patch->UnArchiveNode(JsonReader(_node.Get()));
    if (!node)
        return;
    // An index from outside may lie beyond the list: the patch then puts the node last.
    patch->InsertNode(std::move(node), size_t(_index));
}

void InsertNode::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("patch", JsonText(_patch, allocator), allocator);
    object.AddMember("node", rapidjson::Value(_node.Get(), allocator), allocator);
    // The index is written as uint64, the type the reading constructor uses.
    object.AddMember("index", _index, allocator);
}

NameRecord::NameRecord(JsonReader& in)
    : _node(in.Read<UUID>("node"))
    , _name(in.Read<std::string>("name"))
{
}

void NameRecord::Apply(OndrelEditor* editor)
{
    OndrelNode* node = editor->FindNode(_node);
    // The std::string compares as text with the kind's name. For example, a SetKnobName record
    // (kind "Knob") whose id now names an "Input" node renames nothing.
    if (node && node->GetType() == _Kind())
        node->SetName(_name);
}

void NameRecord::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("node", JsonText(_node, allocator), allocator);
    object.AddMember("name", JsonText(_name, allocator), allocator);
}
