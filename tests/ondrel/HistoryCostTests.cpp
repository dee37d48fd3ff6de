// What walking a document's history costs: a step of many records costs, per record, what
// loading the same content costs, and prints as little as a load does. Work is counted in
// bytes allocated, or in the steps of the lists a delete takes entries out of; never timed.

#include "AllocationCounter.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelAudioIoNodes.h"
#include "ondrel/nodes/OndrelDisplayNodes.h"
#include "ondrel/nodes/OndrelExprNode.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "ondrel/nodes/OndrelTextNode.h"
#include "ondrel/nodes/OndrelWaveformNode.h"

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

namespace {

// Shapes of patch whose delete takes many entries out of one list: N sinks (the engine's list
// of them), one node whose output feeds N inputs (that output's list of wires), and one node
// of N ports (its list of them, which each wire's record names a port of).
struct Shape {
    const char* name;
    std::function<void(OndrelPatch&, size_t)> build; // N nodes, with recording off
    Step step;                                       // the step over them
};

const char* const sinkKinds[] = {"Speaker", "Meter", "Waveform"};

void BuildSinks(OndrelPatch& patch, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        patch.CreateNode(sinkKinds[i % 3], NewUUID());
}

// The first node feeds the first input of each of the others.
void BuildFan(OndrelPatch& patch, size_t count)
{
    OndrelOutput* source = patch.CreateNode("Constant", NewUUID())->GetOutputs().at(0);
    for (size_t i = 0; i < count; ++i)
        patch.CreateNode("Constant", NewUUID())->GetInputs().at(0)->Connect(source, false);
}

// A Patch node whose sub-patch holds N "Input" (or "Output") nodes, each port of its face
// wired to a Constant of its own.
void BuildFace(OndrelPatch& patch, size_t count, const char* portKind)
{
    auto* group = static_cast<OndrelPatchNode*>(patch.CreateNode("Patch", NewUUID()));
    for (size_t i = 0; i < count; ++i)
        group->GetSubPatch().CreateNode(portKind, NewUUID());
    for (size_t i = 0; i < count; ++i) {
        OndrelNode* constant = patch.CreateNode("Constant", NewUUID());
        if (portKind == std::string("Input"))
            group->InputAt(int64_t(i))->Connect(constant->OutputAt(0), false);
        else
            constant->InputAt(0)->Connect(group->OutputAt(int64_t(i)), false);
    }
}

void BuildInlets(OndrelPatch& patch, size_t count) { BuildFace(patch, count, "Input"); }
void BuildOutlets(OndrelPatch& patch, size_t count) { BuildFace(patch, count, "Output"); }
void BuildKnobs(OndrelPatch& patch, size_t count) { BuildFace(patch, count, "Knob"); }

// N Constants, each fed by a Constant of its own and feeding another: the middle ones are
// grouped.
void BuildThroughs(OndrelPatch& patch, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        OndrelNode* from = patch.CreateNode("Constant", NewUUID());
        OndrelNode* through = patch.CreateNode("Constant", NewUUID());
        OndrelNode* to = patch.CreateNode("Constant", NewUUID());
        through->InputAt(0)->Connect(from->OutputAt(0), false);
        to->InputAt(0)->Connect(through->OutputAt(0), false);
    }
}

void GroupThroughs(OndrelPatch& patch, const std::vector<OndrelNode*>& nodes)
{
    for (size_t i = 1; i < nodes.size(); i += 3)
        patch.Select(nodes[i]);
    patch.GroupSelection();
}

// The port nodes inside the Patch node, the first node, each of them wired outside.
void DeletePortNodes(OndrelPatch&, const std::vector<OndrelNode*>& nodes)
{
    OndrelPatch& sub = static_cast<OndrelPatchNode*>(nodes.front())->GetSubPatch();
    for (OndrelNode* node : sub.GetNodes())
        sub.Select(node);
    sub.DeleteSelection();
}

// An Expr node of N variables, each fed by a Constant of its own.
void BuildVariables(OndrelPatch& patch, size_t count)
{
    auto* expr = static_cast<OndrelExprNode*>(patch.CreateNode("Expr", NewUUID()));
    std::string text = "v0";
    for (size_t i = 1; i < count; ++i)
        text += "+v" + std::to_string(i);
    expr->SetExpression(text);
    for (size_t i = 0; i < count; ++i)
        expr->InputAt(int64_t(i))->Connect(patch.CreateNode("Constant", NewUUID())->OutputAt(0), false);
}

void DeleteAll(OndrelPatch& patch, const std::vector<OndrelNode*>& nodes)
{
    for (OndrelNode* node : nodes)
        patch.Select(node);
    patch.DeleteSelection();
}

void DeleteFirst(OndrelPatch& patch, const std::vector<OndrelNode*>& nodes) { DeleteAll(patch, {nodes.front()}); }

void DeleteAllButFirst(OndrelPatch& patch, const std::vector<OndrelNode*>& nodes)
{
    DeleteAll(patch, std::vector<OndrelNode*>(nodes.begin() + 1, nodes.end()));
}

// Entries that the sinks, the outputs' wire lists and the port lists of the nodes and of their
// engine nodes stepped over since the last call.
struct ListSteps {
    OndrelEditor& editor;
    uint64_t sinks = editor.GetEnginePatch()->GetSinkSteps();
    uint64_t wires = OndrelOutput::GetConnectionSteps();
    uint64_t ports = OndrelNode::GetPortSteps();
    uint64_t enginePorts = SgNode::GetUnlistSteps();

    uint64_t Take()
    {
        const uint64_t nowSinks = editor.GetEnginePatch()->GetSinkSteps();
        const uint64_t nowWires = OndrelOutput::GetConnectionSteps();
        const uint64_t nowPorts = OndrelNode::GetPortSteps();
        const uint64_t nowEnginePorts = SgNode::GetUnlistSteps();
        const uint64_t taken = nowSinks - sinks + nowWires - wires + nowPorts - ports + nowEnginePorts - enginePorts;
        sinks = nowSinks;
        wires = nowWires;
        ports = nowPorts;
        enginePorts = nowEnginePorts;
        return taken;
    }
};

struct ShapeCost {
    double load = 0, step = 0, undo = 0, redo = 0; // list steps per node
};

// Loading the shape, and the step, its undo and its redo, each with the update after it, in a
// document loaded with the step in its history.
ShapeCost CostOfShape(const Shape& shape, size_t count)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    {
        StateManager::NoRecording building(editor->GetStateManager());
        shape.build(*patch, count);
    }
    editor->Commit();
    editor->Update();
    ShapeCost cost;
    {
        const std::vector<char> built = *editor->Save();
        auto fresh = MakeEditor();
        ListSteps steps{*fresh};
        EXPECT_TRUE(fresh->Load(built.data(), built.size()));
        fresh->Update();
        cost.load = double(steps.Take()) / double(count);
    }
    ListSteps steps{*editor};
    shape.step(*patch, patch->GetNodes());
    editor->Commit();
    editor->Update();
    cost.step = double(steps.Take()) / double(count);

    const std::vector<char> text = *editor->Save();
    auto loaded = MakeEditor();
    EXPECT_TRUE(loaded->Load(text.data(), text.size()));
    loaded->Update();
    ListSteps loadedSteps{*loaded};
    loaded->Undo();
    loaded->Update();
    cost.undo = double(loadedSteps.Take()) / double(count);
    loaded->Redo();
    loaded->Update();
    cost.redo = double(loadedSteps.Take()) / double(count);
    return cost;
}

} // namespace

TEST(HistoryCost, TakingManySinksWiresOrPortsOutCostsPerEntryWhatTakingAFewOutCosts)
{
    const Shape shapes[] = {
        {"delete every sink", BuildSinks, DeleteAll},
        {"delete every sink, the last first", BuildSinks,
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
                 (*node)->Delete();
         }},
        {"delete the node feeding the rest", BuildFan, DeleteFirst},
        {"delete the nodes it feeds", BuildFan, DeleteAllButFirst},
        {"disconnect every wire it feeds (Disconnect, Connect)", BuildFan,
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (size_t i = 1; i < nodes.size(); ++i)
                 nodes[i]->GetInputs().at(0)->Connect(nullptr, true);
         }},
        // The first node is the Patch node: each wire names one of its many ports.
        {"delete a Patch node with many inlets", BuildInlets, DeleteFirst},
        {"delete the nodes feeding its inlets", BuildInlets, DeleteAllButFirst},
        {"disconnect every inlet (Disconnect, Connect)", BuildInlets,
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             for (OndrelInput* input : nodes.front()->GetInputs())
                 input->Connect(nullptr, true);
         }},
        {"delete a Patch node with many outlets", BuildOutlets, DeleteFirst},
        {"delete the nodes its outlets feed", BuildOutlets, DeleteAllButFirst},
        // Each port node taken out or put back renumbers the face, and its outer wire's record
        // names a face port by its number.
        {"delete the Input nodes inside, each wired outside", BuildInlets, DeletePortNodes},
        {"delete the Output nodes inside, each wired outside", BuildOutlets, DeletePortNodes},
        {"delete the Knob nodes inside, each wired outside", BuildKnobs, DeletePortNodes},
        {"group nodes each wired in and out (an Input and an Output each)", BuildThroughs, GroupThroughs},
        {"delete an Expr node of many variables", BuildVariables, DeleteFirst},
        {"rename its variables (SetNodeState, Connect)", BuildVariables,
         [](OndrelPatch&, const std::vector<OndrelNode*>& nodes) {
             auto* expr = static_cast<OndrelExprNode*>(nodes.front());
             std::string text = expr->GetExpression();
             std::replace(text.begin(), text.end(), 'v', 'w');
             expr->SetExpression(text);
         }},
    };
    for (const Shape& shape : shapes) {
        const ShapeCost few = CostOfShape(shape, 100);
        const ShapeCost many = CostOfShape(shape, 1600);
        EXPECT_LT(many.load, few.load * 1.25 + 1) << shape.name << ": load, list steps per node";
        EXPECT_LT(many.step, few.step * 1.25 + 1) << shape.name << ": the step, list steps per node";
        EXPECT_LT(many.undo, few.undo * 1.25 + 1) << shape.name << ": undo, list steps per node";
        EXPECT_LT(many.redo, few.redo * 1.25 + 1) << shape.name << ": redo, list steps per node";
    }
}

namespace {

SgNode* EngineSink(OndrelNode* node)
{
    if (auto* speaker = dynamic_cast<OndrelSpeakerNode*>(node))
        return speaker->GetEngineNode().get();
    if (auto* meter = dynamic_cast<OndrelMeterNode*>(node))
        return meter->GetEngineNode().get();
    if (auto* waveform = dynamic_cast<OndrelWaveformNode*>(node))
        return waveform->GetEngineNode().get();
    return nullptr;
}

// The sinks' ids in the order the last compile runs them.
std::vector<UUID> CompiledSinks(OndrelEditor& editor)
{
    std::vector<std::pair<int, UUID>> placed;
    for (OndrelNode* node : editor.GetRootPatch()->GetNodes()) {
        SgNode* sink = EngineSink(node);
        EXPECT_TRUE(sink && sink->GetOrder() >= 0);
        if (sink)
            placed.emplace_back(sink->GetOrder(), node->GetID());
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UUID> ids;
    for (const auto& [order, id] : placed)
        ids.push_back(id);
    return ids;
}

} // namespace

// The compile meets the sinks in the order they were registered: a node made (by a load or an
// undo) registers its sink at the end. Unconnected sinks run last registered first.
TEST(HistorySinkOrder, DeletesUndoneAndRedoneKeepTheSinksInTheOrderTheyWereMade)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    std::vector<UUID> made; // registration order, the expectation
    for (size_t i = 0; i < 9; ++i)
        made.push_back(patch->CreateNode(sinkKinds[i % 3], NewUUID())->GetID());
    editor->Commit();
    auto expectOrder = [&](const std::vector<UUID>& registered, const char* when) {
        editor->Update();
        EXPECT_EQ(CompiledSinks(*editor), std::vector<UUID>(registered.rbegin(), registered.rend())) << when;
    };
    auto without = [](std::vector<UUID> ids, std::initializer_list<UUID> gone) {
        for (const UUID& id : gone)
            ids.erase(std::find(ids.begin(), ids.end(), id));
        return ids;
    };
    expectOrder(made, "made");

    // One step deletes a sink in the middle; the next deletes three, one of them the last.
    editor->FindNode(made[4])->Delete();
    editor->Commit();
    const std::vector<UUID> afterOne = without(made, {made[4]});
    expectOrder(afterOne, "one deleted");
    for (size_t i : {1, 6, 8})
        patch->Select(editor->FindNode(made[i]));
    editor->DeleteSelection();
    const std::vector<UUID> afterBoth = without(afterOne, {made[1], made[6], made[8]});
    expectOrder(afterBoth, "three more deleted");

    // An undo makes the nodes again, the last deleted first, each registering at the end.
    std::vector<UUID> undone = afterBoth;
    undone.insert(undone.end(), {made[8], made[6], made[1]});
    editor->Undo();
    expectOrder(undone, "one undo");
    undone.push_back(made[4]);
    editor->Undo();
    expectOrder(undone, "two undos");
    // The nodes are back in their places in the patch, so a load registers them as made.
    const std::vector<char> text = *editor->Save();
    editor->Redo();
    expectOrder(without(undone, {made[4]}), "one redo");
    editor->Redo();
    expectOrder(without(undone, {made[4], made[8], made[6], made[1]}), "two redos");

    // Many deletes in one step close the holes they leave in order.
    editor = MakeEditor();
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    patch = editor->GetRootPatch();
    std::vector<UUID> loadedOrder = made;
    expectOrder(loadedOrder, "loaded");
    for (size_t i = 0; i < 40; ++i)
        loadedOrder.push_back(patch->CreateNode(sinkKinds[i % 3], NewUUID())->GetID());
    editor->Commit();
    for (size_t i = 0; i < loadedOrder.size(); i += 3)
        patch->Select(editor->FindNode(loadedOrder[i]));
    std::vector<UUID> kept;
    for (size_t i = 0; i < loadedOrder.size(); ++i)
        if (i % 3 != 0)
            kept.push_back(loadedOrder[i]);
    editor->DeleteSelection();
    expectOrder(kept, "every third deleted");
}
