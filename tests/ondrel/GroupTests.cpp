// Grouping a selection into a sub-patch, with small stand-ins for the "Patch", "Input"
// and "Output" kinds that keep to their contract: inner nodes know they are inside a
// sub-patch from their patch's parent, and their face ports belong to the parent node.

#include "ModelFixture.h"
#include "audio2/SgThruNode.h"
#include "ondrel/nodes/OndrelFactory.h"

using namespace ModelKinds;

namespace {

class StandInPatchNode : public OndrelNode {
public:
    StandInPatchNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id), _sub(patch->GetEditor())
    {
        _sub.SetParent(this);
    }
    std::string GetType() override { return "Patch"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override
    {
        std::vector<OndrelWidget*> face;
        for (OndrelNode* node : _sub.GetNodes())
            if (node->IsExposed() && node->GetExposableWidget())
                face.push_back(node->GetExposableWidget());
        return face;
    }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override
    {
        OndrelNode::Archive(object, allocator);
        rapidjson::Value sub;
        _sub.Archive(sub, allocator);
        object.AddMember("subPatch", sub, allocator);
    }
    void UnArchive(const JsonReader& object) override
    {
        OndrelNode::UnArchive(object);
        _sub.UnArchive(object.Member("subPatch"));
    }
    OndrelPatch& Sub() { return _sub; }

private:
    OndrelPatch _sub;
};

// The face port exists only inside a sub-patch and belongs to the parent node.
template <typename Inner, typename Face>
class StandInPort : public OndrelNode {
public:
    StandInPort(OndrelPatch* patch, UUID id, const char* type, const char* innerName, const char* faceName)
        : OndrelNode(patch, id)
        , _type(type)
        , _inner(this, innerName, Vec2(20, 20))
    {
        if (OndrelNode* parent = patch->GetParent())
            _face = std::make_unique<Face>(parent, faceName, Vec2(0, 0));
    }
    std::string GetType() override { return _type; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_inner}; }
    bool IsExposed() override { return true; }
    OndrelWidget* GetExposableWidget() override { return _face.get(); }
    void SetName(const std::string& name) override
    {
        _name = name;
        if (_face)
            _face->SetLabel(name, false);
    }
    void DisconnectAll() override
    {
        if (OndrelInput* in = _face ? _face->AsInput() : nullptr)
            in->Connect(nullptr, true);
        if (OndrelOutput* out = _face ? _face->AsOutput() : nullptr)
            out->DisconnectAll();
        OndrelNode::DisconnectAll();
    }

    std::string _type;
    std::string _name;
    Inner _inner;
    std::unique_ptr<Face> _face;
    std::shared_ptr<SgThruNode> _thru = std::make_shared<SgThruNode>();
};

class StandInInputNode : public StandInPort<OndrelOutput, OndrelInput> {
public:
    StandInInputNode(OndrelPatch* patch, UUID id) : StandInPort(patch, id, "Input", "output", "input")
    {
        _inner.SetEnginePort(&_thru->out);
        if (_face)
            _face->SetEnginePort(&_thru->in);
    }
};

class StandInOutputNode : public StandInPort<OndrelInput, OndrelOutput> {
public:
    StandInOutputNode(OndrelPatch* patch, UUID id) : StandInPort(patch, id, "Output", "input", "output")
    {
        _inner.SetEnginePort(&_thru->in);
        if (_face)
            _face->SetEnginePort(&_thru->out);
    }
};

void RegisterStandIns()
{
    static OndrelNodeRegistration<StandInPatchNode> patch("Patch");
    static OndrelNodeRegistration<StandInInputNode> input("Input");
    static OndrelNodeRegistration<StandInOutputNode> output("Output");
}

} // namespace

using Groups = ModelFixture;

TEST_F(Groups, GroupingMovesTheSelectionBehindInletsAndOutletsAndUndoesInOneStep)
{
    RegisterStandIns();
    auto* one = Make<OneNode>("TestOne", Vec2(0, 0));
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 0));
    auto* sink = Make<SinkNode>("TestSink", Vec2(400, 0));
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    sink->_in.Connect(add->GetOutputs()[0], false);
    UUID addID = add->GetID();
    EXPECT_EQ(Process(8)[0], 1);
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();

    patch->Select(add);
    add->PerformMenuCommand("Group", editor.get());
    editor->Commit();
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);

    std::vector<OndrelNode*> nodes = patch->GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    auto* group = dynamic_cast<StandInPatchNode*>(nodes[2]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(editor->FindNode(addID), nullptr);
    ASSERT_EQ(group->GetInputs().size(), 1u);
    ASSERT_EQ(group->GetOutputs().size(), 1u);
    EXPECT_EQ(group->GetInputs()[0]->GetConnection(), one->GetOutputs()[0]);
    EXPECT_EQ(sink->_in.GetConnection(), group->GetOutputs()[0]);

    std::vector<OndrelNode*> inner = group->Sub().GetNodes();
    ASSERT_EQ(inner.size(), 3u); // the copy, the inlet, the outlet
    EXPECT_EQ(inner[0]->GetType(), "TestAdd");
    EXPECT_EQ(inner[1]->GetType(), "Input");
    EXPECT_EQ(inner[1]->GetExposedPosition(), Vec2(0, 20));
    EXPECT_EQ(static_cast<StandInInputNode*>(inner[1])->_name, "a");
    EXPECT_EQ(inner[2]->GetExposedPosition(), Vec2(100, 20));
    EXPECT_EQ(inner[0]->GetInputs()[0]->GetConnection(), inner[1]->GetOutputs()[0]);
    EXPECT_EQ(inner[2]->GetInputs()[0]->GetConnection(), inner[0]->GetOutputs()[0]);

    // The engine graph stays flat: after the fades the signal passes as before.
    for (int i = 0; i < 4; ++i)
        Process(256);
    std::vector<float> out = Process(8);
    EXPECT_EQ(out[0], 1);

    // A pasted "Patch" node gives the nodes of its sub-patch new ids too.
    patch->ClearSelection();
    patch->Select(group);
    editor->Copy();
    editor->Paste();
    auto* pasted = dynamic_cast<StandInPatchNode*>(patch->GetNodes().back());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, group);
    std::vector<OndrelNode*> copies = pasted->Sub().GetNodes();
    ASSERT_EQ(copies.size(), inner.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_NE(copies[i]->GetID(), inner[i]->GetID());
        EXPECT_EQ(copies[i]->GetType(), inner[i]->GetType());
    }
    EXPECT_EQ(copies[0]->GetInputs()[0]->GetConnection(), copies[1]->GetOutputs()[0]);
    editor->Undo();

    editor->Undo();
    nodes = patch->GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    OndrelNode* back = editor->FindNode(addID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetInputs()[0]->GetConnection(), one->GetOutputs()[0]);
    EXPECT_EQ(sink->_in.GetConnection(), back->GetOutputs()[0]);
}

// A node inside a sub-patch registers before its holder is added: the holder under the
// same id is refused with a warning, the rest of the document loads.
TEST_F(Groups, ANodeWhoseSubPatchHoldsItsOwnIdIsRefused)
{
    RegisterStandIns();
    const std::string id = UUIDToString(NewUUID()), other = UUIDToString(NewUUID());
    const std::string text = R"({"patch": {"nodes": [{"type": "Patch", "id": ")" + id +
                             R"(", "subPatch": {"nodes": [{"type": "TestAdd", "id": ")" + id +
                             R"("}]}}, {"type": "TestAdd", "id": ")" + other + R"("}]}})";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: node " + id + " already exists\n");
    std::vector<OndrelNode*> nodes = editor->GetRootPatch()->GetNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(UUIDToString(nodes[0]->GetID()), other);
    EXPECT_EQ(editor->FindNode(*TryParseUUID(id)), nullptr);
    EXPECT_TRUE(editor->Save().has_value());
}
