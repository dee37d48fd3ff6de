/*
 * Declares the undo record classes, and RecordJson, the pooled deep copy that SetNodeState and
 * InsertNode use to keep a whole node state or node. Each record has two constructors: one from
 * the values an edit captures, and one from a JsonReader over an archived object, whose failed
 * reads UndoRegistration checks. Knob and rename kinds share a base that does the finding,
 * applying and archiving. Macros give each kind its type name plus the knob key and setter, or the
 * node kind, it differs by.
 */
#pragma once

// The undo records of the model's own edits. Each names nodes and patches by id and
// ports by their number among the node's inputs or outputs, and applies through the
// ordinary editing operation, which records the next inverse. A record whose node,
// patch or port is gone does nothing.

#include "math/Vec.h"
#include "ondrel/StateManager.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

class OndrelKnob;
class OndrelNode;

// A record's own deep copy of a JSON object. Its pool grows in small blocks: a document
// takes 64 KB at its first allocation, which a history of a million records held each.
class RecordJson {
public:
    // Deep-copies the value into the record's own pool, so the source may change or be discarded
    // afterwards.
    explicit RecordJson(const rapidjson::Value& value);
    const rapidjson::Value& Get() const { return _value; }
    // The bytes the pool holds, for tests that hold a record's cost to its object's size.
    size_t GetCapacity() const { return _allocator.Capacity(); }

private:
    // Declared before _value, so the pool exists when the constructor copies into it and is
    // destroyed after the value whose data it holds.
    JsonAllocator _allocator;
    rapidjson::Value _value;
};

// Wires output number _output of node _from to input number _input of node _to.
class Connect : public StateManager::Undo {
public:
    Connect(const UUID& from, int64_t output, const UUID& to, int64_t input);
    explicit Connect(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "Connect"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _from;
    // Held as int64_t in memory, though archived and read back as int32.
    int64_t _output;
    UUID _to;
    int64_t _input;
};

// Clears the wire into input number _input of a node.
class Disconnect : public StateManager::Undo {
public:
    Disconnect(const UUID& node, int64_t input) : _node(node), _input(input) {}
    explicit Disconnect(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "Disconnect"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    int64_t _input;
};

// The knob records share their form: node, knob number, one value.
template <typename Value>
class KnobRecord : public StateManager::Undo {
public:
    KnobRecord(const UUID& node, int32_t knob, Value value) : _node(node), _knob(knob), _value(value) {}
    KnobRecord(JsonReader& in, const char* key);
    void Apply(OndrelEditor* editor) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

protected:
    // _Key names the JSON key of the value, for example "value" for SetKnobValue or "CC" for
    // SetKnobCC. _Set calls the matching knob setter.
    virtual const char* _Key() const = 0;
    virtual void _Set(OndrelKnob& knob, Value value) const = 0;

    UUID _node;
    // The knob is counted among the node's inputs. Apply looks it up through InputAt and keeps it
    // only if it is a knob.
    int32_t _knob;
    Value _value;
};

// Each kind gets both constructors, its class name as type name through stringizing, and the key
// it both writes and reads. For example, SetKnobCC(node, 2, 64) archives "knob": 2 and "CC": 64
// beside "node".
#define ONDREL_KNOB_RECORD(Name, Value, Key)                                                       \
    class Name : public KnobRecord<Value> {                                                        \
    public:                                                                                        \
        Name(const UUID& node, int32_t knob, Value value) : KnobRecord(node, knob, value) {}       \
        explicit Name(JsonReader& in) : KnobRecord(in, Key) {}                                     \
        std::string GetType() const override { return #Name; }                                     \
                                                                                                   \
    private:                                                                                       \
        const char* _Key() const override { return Key; }                                          \
        void _Set(OndrelKnob& knob, Value value) const override;                                   \
    };

// SetKnobCC is the only int32 kind; the other three carry floats.
ONDREL_KNOB_RECORD(SetKnobValue, float, "value")
ONDREL_KNOB_RECORD(SetKnobMin, float, "min")
ONDREL_KNOB_RECORD(SetKnobMax, float, "max")
ONDREL_KNOB_RECORD(SetKnobCC, int32_t, "CC")
#undef ONDREL_KNOB_RECORD

class SetNodeState : public StateManager::Undo {
public:
    // The state is deep-copied, so the caller's document may change or go away afterwards.
    SetNodeState(const UUID& node, const rapidjson::Value& state);
    explicit SetNodeState(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "SetNodeState"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    // A whole archived node state, which Apply passes to the node's UnArchive.
    RecordJson _state;
};

// The class name differs from its type name "SetNodePosition", which is the name it is archived
// and registered under.
class UndoNodePosition : public StateManager::Undo {
public:
    UndoNodePosition(const UUID& node, Vec2 position) : _node(node), _position(position) {}
    explicit UndoNodePosition(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "SetNodePosition"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    Vec2 _position;
};

class Unexpose : public StateManager::Undo {
public:
    explicit Unexpose(const UUID& node) : _node(node) {}
    explicit Unexpose(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "Unexpose"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
};

// Carries the position that Apply hands to the node's Expose call.
class Expose : public StateManager::Undo {
public:
    Expose(const UUID& node, Vec2 position) : _node(node), _position(position) {}
    explicit Expose(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "Expose"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    Vec2 _position;
};

class SetExposedPosition : public StateManager::Undo {
public:
    SetExposedPosition(const UUID& node, Vec2 position) : _node(node), _position(position) {}
    explicit SetExposedPosition(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "SetExposedPosition"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    Vec2 _position;
};

class SetNodeSampleRate : public StateManager::Undo {
public:
    // Any nonzero value means control rate. It archives as "control" or "audio", which read back
    // as 1 or 0, so a value such as 2 comes back as 1.
    SetNodeSampleRate(const UUID& node, int32_t controlRate) : _node(node), _controlRate(controlRate) {}
    explicit SetNodeSampleRate(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "SetNodeSampleRate"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
    int32_t _controlRate;
};

// Removes a node by id. Its wires are dropped first without being recorded.
class RemoveNode : public StateManager::Undo {
public:
    explicit RemoveNode(const UUID& node) : _node(node) {}
    explicit RemoveNode(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "RemoveNode"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _node;
};

// Puts back a whole node, rebuilt from its archived object, at position _index in the patch named
// by _patch.
class InsertNode : public StateManager::Undo {
public:
    InsertNode(const UUID& patch, const rapidjson::Value& node, uint64_t index);
    explicit InsertNode(JsonReader& in);
    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "InsertNode"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    UUID _patch;
    // The node's archived object, which must carry a "type" and an "id" when it is read from
    // outside.
    RecordJson _node;
    // The position in the patch's node list.
    uint64_t _index;
};

// "SetInputName", "SetKnobName", "SetOutputName": the name before a rename of a
// sub-patch inlet ("Input"), knob ("Knob") or outlet ("Output") node, which rename
// through OndrelNode::SetName.
class NameRecord : public StateManager::Undo {
public:
    // Takes the name by value and moves it into the record.
    NameRecord(const UUID& node, std::string name) : _node(node), _name(std::move(name)) {}
    explicit NameRecord(JsonReader& in);
    // A node of another kind, or one that is gone, is left alone.
    void Apply(OndrelEditor* editor) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

protected:
    // The type name of the node kind the record renames.
    virtual const char* _Kind() const = 0;

private:
    UUID _node;
    std::string _name;
};

// Inheriting NameRecord's constructors makes each kind read and build exactly like the base. Only
// the type name and the node kind differ.
#define ONDREL_NAME_RECORD(Name, Kind)                                                             \
    class Name : public NameRecord {                                                               \
    public:                                                                                        \
        using NameRecord::NameRecord;                                                              \
        std::string GetType() const override { return #Name; }                                    \
                                                                                                   \
    private:                                                                                       \
        const char* _Kind() const override { return Kind; }                                        \
    };

// SetKnobName renames a "Knob" node and is separate from the KnobRecord family above.
ONDREL_NAME_RECORD(SetInputName, "Input")
ONDREL_NAME_RECORD(SetKnobName, "Knob")
ONDREL_NAME_RECORD(SetOutputName, "Output")
#undef ONDREL_NAME_RECORD
