// What walking a document's history costs: a step of many records costs, per record, what
// loading the same content costs, and prints as little as a load does. Work is counted in
// bytes allocated, never timed.

#include "AllocationCounter.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelTextNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// One user action over every node of the patch, recording one record per node.
using Step = std::function<void(OndrelPatch&, const std::vector<OndrelNode*>&)>;

struct StepCost {
    double undo = 0, redo = 0; // bytes per node
};

// A document of `count` nodes of the kind, after one step over all of them.
std::vector<char> StepDocument(size_t count, const std::string& kind, const Step& step)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    std::vector<OndrelNode*> nodes;
    {
        StateManager::NoRecording building(editor->GetStateManager());
        for (size_t i = 0; i < count; ++i) {
            nodes.push_back(patch->CreateNode(kind, NewUUID()));
            nodes.back()->SetPositionNow(Vec2(float(i % 50) * 150, float(i / 50) * 150));
        }
    }
    editor->Commit();
    step(*patch, nodes);
    editor->Commit();
    return *editor->Save();
}

StepCost CostOfStep(size_t count, const std::string& kind, const Step& step)
{
    const std::vector<char> text = StepDocument(count, kind, step);
    auto editor = MakeEditor();
    EXPECT_TRUE(editor->Load(text.data(), text.size()));
    StepCost cost;
    {
        CountAllocations undo;
        editor->Undo();
        cost.undo = double(undo.Bytes()) / double(count);
    }
    {
        CountAllocations redo;
        editor->Redo();
        cost.redo = double(redo.Bytes()) / double(count);
    }
    return cost;
}

double LoadBytesPerNode(size_t count, const std::string& kind)
{
    const std::vector<char> text = StepDocument(count, kind, [](OndrelPatch&, const std::vector<OndrelNode*>&) {});
    auto editor = MakeEditor();
    CountAllocations load;
    EXPECT_TRUE(editor->Load(text.data(), text.size()));
    return double(load.Bytes()) / double(count);
}

OndrelKnob* FirstKnob(OndrelNode* node) { return dynamic_cast<OndrelKnob*>(node->GetInputs().at(0)); }

} // namespace

TEST(HistoryCost, AStepCostsPerRecordWhatItsFirstRecordsCost)
{
    struct Case {
        const char* name;
        const char* kind;
        Step step;
    };
    const Case cases[] = {
        {"delete (InsertNode, RemoveNode)", "Constant",
         [](OndrelPatch& patch, const std::vector<OndrelNode*>& nodes) {
             for (OndrelNode* node : nodes)
                 patch.Select(node);
             patch.DeleteSelection();
         }},
        {"delete the last first", "Constant",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
                 (*node)->Delete();
         }},
        {"move (SetNodePosition)", "Constant",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (OndrelNode* node : nodes)
                 node->SetPosition(node->GetPosition() + Vec2(5, 5));
         }},
        {"knob (SetKnobValue, SetKnobMin, SetKnobMax, SetKnobCC)", "Constant",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (OndrelNode* node : nodes) {
                 FirstKnob(node)->SetMin(-2);
                 FirstKnob(node)->SetMax(2);
                 FirstKnob(node)->SetValue(0.25f);
                 FirstKnob(node)->SetCC(7);
             }
         }},
        {"wire (Disconnect, Connect)", "Constant",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (size_t i = 1; i < nodes.size(); ++i)
                 nodes[i]->GetInputs().at(0)->Connect(nodes[i - 1]->GetOutputs().at(0), true);
         }},
        {"rate (SetNodeSampleRate)", "Constant",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (OndrelNode* node : nodes)
                 node->SetControlRate(1);
         }},
        {"text (SetNodeState)", "Text",
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (OndrelNode* node : nodes)
                 static_cast<OndrelTextNode*>(node)->SetText("a note of some length, as users write them");
         }},
    };
    for (const Case& c : cases) {
        const StepCost few = CostOfStep(100, c.kind, c.step);
        const StepCost many = CostOfStep(1600, c.kind, c.step);
        EXPECT_LT(many.undo, few.undo * 1.25 + 64) << c.name << ": undo, bytes per node";
        EXPECT_LT(many.redo, few.redo * 1.25 + 64) << c.name << ": redo, bytes per node";
    }
}

TEST(HistoryCost, PuttingBackDeletedNodesCostsWhatLoadingThemCosts)
{
    const Step deleteAll = [](OndrelPatch& patch, const std::vector<OndrelNode*>& nodes) {
        for (OndrelNode* node : nodes)
            patch.Select(node);
        patch.DeleteSelection();
    };
    for (const char* kind : {"Constant", "Text"}) {
        const double load = LoadBytesPerNode(1600, kind);
        const StepCost step = CostOfStep(1600, kind, deleteAll);
        EXPECT_LT(step.undo, load * 1.25) << kind;
        EXPECT_LT(step.redo, load * 1.25) << kind;
    }
}

TEST(HistoryCost, ARecordHoldsAboutTheBytesOfItsObject)
{
    // A document's pool would take 64 KB for each record.
    auto editor = MakeEditor();
    OndrelNode* node = editor->GetRootPatch()->CreateNode("Constant", NewUUID());
    ASSERT_TRUE(node);
    rapidjson::Document archive(rapidjson::kObjectType);
    node->Archive(archive, archive.GetAllocator());
    const size_t used = archive.GetAllocator().Size();
    EXPECT_LE(RecordJson(archive).GetCapacity(), used + 1024);
}

TEST(HistoryCost, OneUndoPrintsAsLittleAsALoad)
{
    // A step of many records that each fail twice over: a node kind this build lacks, so
    // nothing is put back and nothing recorded.
    constexpr size_t records = 20000;
    auto Id = [](size_t i) {
        char text[37];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zx", i);
        return std::string(text);
    };
    const std::string patchId = Id(records + 1);
    std::string text = R"({"patch": {"id": ")" + patchId + R"(", "nodes": [], "wires": []}, "history": {"states": [)";
    for (size_t i = 0; i <= records; ++i) {
        text += R"({"id": ")" + Id(i) + '"';
        if (i < records)
            text += R"(, "parent": ")" + Id(i + 1) + R"(", "undo": {"type": "InsertNode", "patch": ")" + patchId +
                    R"(", "node": {"type": "NoSuchKind", "id": ")" + Id(records + 2 + i) + R"("}})";
        text += i < records ? "}, " : "}";
    }
    text += R"(], "current": ")" + Id(records) + R"("}, "undoStack": {"stack": [")" + Id(0) + R"(", ")" + Id(records) +
            R"("], "current": 1}})";

    auto editor = MakeEditor();
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    ASSERT_TRUE(editor->CanUndo());
    testing::internal::CaptureStdout();
    editor->Undo();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 2 * 20 + 2) << printed.substr(0, 2000);
    EXPECT_NE(printed.find(std::to_string(records - 20) + " more lines like \"Failed to apply undo.\""),
              std::string::npos)
        << printed.substr(printed.size() > 2000 ? printed.size() - 2000 : 0);
    EXPECT_FALSE(editor->CanUndo());
}
