// Grouping a selection into a sub-patch: the selection moves behind "Input" and "Output"
// nodes that carry the wires crossing its edge, in one undo step.

#include "ModelFixture.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace ModelKinds;

using Groups = ModelFixture;

TEST_F(Groups, GroupingMovesTheSelectionBehindInletsAndOutletsAndUndoesInOneStep)
{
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
    auto* group = dynamic_cast<OndrelPatchNode*>(nodes[2]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(editor->FindNode(addID), nullptr);
    ASSERT_EQ(group->GetInputs().size(), 1u);
    ASSERT_EQ(group->GetOutputs().size(), 1u);
    EXPECT_EQ(group->GetInputs()[0]->GetConnection(), one->GetOutputs()[0]);
    EXPECT_EQ(sink->_in.GetConnection(), group->GetOutputs()[0]);

    std::vector<OndrelNode*> inner = group->GetSubPatch().GetNodes();
    ASSERT_EQ(inner.size(), 3u); // the copy, the inlet, the outlet
    EXPECT_EQ(inner[0]->GetType(), "TestAdd");
    EXPECT_EQ(inner[1]->GetType(), "Input");
    EXPECT_EQ(inner[1]->GetExposedPosition(), Vec2(0, 20));
    EXPECT_EQ(static_cast<OndrelInputNode*>(inner[1])->GetName(), "a");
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
    auto* pasted = dynamic_cast<OndrelPatchNode*>(patch->GetNodes().back());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, group);
    std::vector<OndrelNode*> copies = pasted->GetSubPatch().GetNodes();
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

namespace {

// The document's patch alone: the history grows with every step, the patch must not.
std::string PatchOf(OndrelEditor& editor)
{
    std::optional<std::vector<char>> saved = editor.Save();
    EXPECT_TRUE(saved.has_value());
    rapidjson::Document document;
    if (!saved || !ParseJson(document, saved->data(), saved->size()) || !document.HasMember("patch"))
        return "";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document["patch"].Accept(writer);
    return buffer.GetString();
}

} // namespace

TEST_F(Groups, UndoAndRedoOfAGroupGiveBackTheExactDocuments)
{
    auto* one = Make<OneNode>("TestOne", Vec2(0, 0));
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 0));
    auto* second = Make<AddNode>("TestAdd", Vec2(200, 150));
    auto* sink = Make<SinkNode>("TestSink", Vec2(400, 0));
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    add->GetInputs()[1]->Connect(one->GetOutputs()[0], false);
    second->GetInputs()[0]->Connect(add->GetOutputs()[0], false);
    sink->_in.Connect(second->GetOutputs()[0], false);
    sink->_right.Connect(add->GetOutputs()[0], false);
    editor->Commit();
    const std::string before = PatchOf(*editor);

    patch->Select(add);
    patch->Select(second);
    patch->GroupSelection();
    editor->Commit();
    const std::string grouped = PatchOf(*editor);
    ASSERT_NE(grouped, before);
    auto* group = dynamic_cast<OndrelPatchNode*>(patch->GetNodes().back());
    ASSERT_NE(group, nullptr);
    // Two inlets for the two wires from one outside output; one outlet per output read outside.
    EXPECT_EQ(group->GetInputs().size(), 2u);
    EXPECT_EQ(group->GetOutputs().size(), 2u);

    editor->Undo();
    EXPECT_EQ(PatchOf(*editor), before);
    editor->Redo();
    EXPECT_EQ(PatchOf(*editor), grouped);
    editor->Undo();
    EXPECT_EQ(PatchOf(*editor), before);
}
