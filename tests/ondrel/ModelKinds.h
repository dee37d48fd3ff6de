#pragma once

// Small node kinds for the model tests, registered like real kinds over engine kinds: a
// source of ones, a two-input adder, a speaker sink whose left input reaches output
// channel 0, a node with one knob, and a node that deletes nodes as it handles a press.

#include "audio2/SgNode.h"
#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelGenericNode.h"

namespace ModelKinds {

// A settled constant 1: it needs no record.
class One : public SgConstantNode {
public:
    One() { SetValue(1); }
};

using Add = SgAddNode;
using Sink = SgSpeakerNode;

// A sink node: registers its engine node so compilation reaches what feeds it.
class SinkNode : public OndrelNode {
public:
    SinkNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id)
    {
        BindEnginePorts(_engine);
        AddEngineNode(_engine);
    }
    ~SinkNode() override { RemoveEngineNode(_engine); }
    std::string GetType() override { return "TestSink"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_right}; }

    OndrelInput _in{this, "left", Vec2(20, 20)};
    OndrelInput _right{this, "right", Vec2(20, 50)};
    std::shared_ptr<Sink> _engine = std::make_shared<Sink>();
};

// One knob feeding a thru-less adder input, and an output.
class KnobNode : public OndrelNode {
public:
    KnobNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id) { BindEnginePorts(_engine); }
    std::string GetType() override { return "TestKnob"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&knob, &b, &sum}; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override
    {
        OndrelNode::Archive(object, allocator);
        rapidjson::Value k;
        knob.Archive(k, allocator);
        object.AddMember("knob", k, allocator);
    }
    void UnArchive(const JsonReader& object) override
    {
        OndrelNode::UnArchive(object);
        if (object.Member("knob").IsObject())
            knob.UnArchive(object.Member("knob"));
    }

    OndrelKnob knob{this, "a", Vec2(30, 50)};
    OndrelInput b{this, "b", Vec2(20, 20)};
    OndrelOutput sum{this, "sum", Vec2(80, 20)};
    std::shared_ptr<Add> _engine = std::make_shared<Add>();
};

// Deletes the nodes it names (itself too, when named) as it handles a press, putting a
// "TestOne" where each of them stood when told to, and then declines the press: the
// nodes under it are offered the press next.
class DeleterNode : public OndrelNode {
public:
    using OndrelNode::OndrelNode;
    std::string GetType() override { return "TestDeleter"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {}; }
    bool ProcessEvent(Event& event) override
    {
        if (!event.Is(EventType::MouseDown))
            return OndrelNode::ProcessEvent(event);
        // Copied: this node may be among the deleted.
        const std::vector<UUID> doomed = deletes;
        const bool replaces = replacesThem;
        OndrelPatch* patch = GetPatch();
        for (const UUID& id : doomed) {
            OndrelNode* node = patch->GetEditor()->FindNode(id);
            if (!node)
                continue;
            const Vec2 position = node->GetPosition();
            node->Delete();
            if (replaces)
                patch->CreateNode("TestOne", NewUUID())->SetPositionNow(position);
        }
        return false;
    }

    std::vector<UUID> deletes;
    bool replacesThem = false;
};

using OneNode = OndrelGenericNode<One>;
using AddNode = OndrelGenericNode<Add>;

} // namespace ModelKinds
