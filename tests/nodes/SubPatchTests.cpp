// Sub-patches: the "Input", "Output" and "Knob" nodes carry signals across the face of
// the "Patch" node around them, rename through recorded steps, and the face is laid
// out, edited, opened and archived at any depth.

#include "NodeFixture.h"
#include "RecordingContext.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgDisplayNodes.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/UndoFactory.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelDisplayNodes.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"
#include "util/Format.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <random>

namespace {

// Helpers shared by the sub-patch tests: sources with a known signal, reading sinks, saving the
// document, drawing so widgets measure themselves, and building pointer events.
struct SubPatch : NodeFixture {
    // A top-level knob at a settled value: a source whose signal is known.
    OndrelKnobNode* Source(float value, Vec2 at = Vec2(-300, 0))
    {
        auto* knob = Make<OndrelKnobNode>("Knob", at);
        // SetValueNow sets the value at once, so a single Process(64) already carries it
        // downstream as the signal tests expect.
        knob->GetKnob().SetValueNow(value);
        return knob;
    }
    // Reads value 0 from the sink's engine node, so results reflect what the engine computed
    // rather than the editor side.
    static float Read(OndrelValueNode* sink) { return sink->GetEngineNode()->GetValue(0); }

    std::string Saved()
    {
        // When Save yields nothing the EXPECT records a failure and an empty string is returned,
        // so the caller can still go on.
        std::optional<std::vector<char>> bytes = editor->Save();
        EXPECT_TRUE(bytes.has_value());
        return bytes ? std::string(bytes->begin(), bytes->end()) : "";
    }

    void Draw()
    {
        // The recording back end is thrown away afterwards; drawing is done only for its side
        // effect of measuring widgets before bounds are read.
        RecordingContext vg;
        vg.Begin();
        editor->Draw(vg, 1);
    }

    Event At(const char* type, Vec2 position)
    {
        // Every event here is a left-button event addressed to this editor; callers set
        // doubleClick afterwards where they need it.
        Event event;
        event.type = type;
        event.button = LeftButton;
        event.position = position;
        event.editor = editor.get();
        return event;
    }
};

// Writes compact JSON with no spaces, so archives can be compared against exact expected strings.
std::string Write(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

} // namespace

TEST_F(SubPatch, SignalsCrossTheFaceThroughInputOutputAndKnobNodes)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    OndrelPatch& sub = group->GetSubPatch();
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 0), &sub);
    auto* innerSink = Make<OndrelValueNode>("Value", Vec2(200, 0), &sub);
    auto* knob = Make<OndrelKnobNode>("Knob", Vec2(0, 200), &sub);
    auto* outlet = Make<OndrelOutputNode>("Output", Vec2(200, 200), &sub);
    // Passing false connects without the crossfade that true starts, as the fade test below shows.
    innerSink->GetInputs()[0]->Connect(&inlet->GetOutput(), false);
    outlet->GetInput().Connect(&knob->GetOutput(), false);

    // The face, in node order: the inlet's port and the knob are inputs, the outlet's an output.
    ASSERT_EQ(group->GetInputs(), (std::vector<OndrelInput*>{inlet->GetFaceInput(), &knob->GetKnob()}));
    ASSERT_EQ(group->GetOutputs(), std::vector<OndrelOutput*>{outlet->GetFaceOutput()});
    EXPECT_TRUE(knob->GetInputs().empty()); // no inner wire can end on the face's knob
    // The face input belongs to the Patch node, not to the Input node inside, so outer wires end
    // on the group.
    EXPECT_EQ(inlet->GetFaceInput()->GetNode(), group);

    auto* outerSink = Make<OndrelValueNode>("Value", Vec2(300, 0));
    outerSink->GetInputs()[0]->Connect(group->GetOutputs()[0], false);
    // Input 0 is the inlet's face port, so the outer 0.25 source reaches innerSink through it.
    group->GetInputs()[0]->Connect(&Source(0.25f)->GetOutput(), false);
    // The inner knob sets what the outlet passes to the face output and on to outerSink.
    knob->GetKnob().SetValueNow(0.75f);
    Process(64);
    EXPECT_EQ(Read(innerSink), 0.25f);
    EXPECT_EQ(Read(outerSink), 0.75f);

    // An outer wire into the face's knob drives what the Knob node puts out.
    group->GetInputs()[1]->Connect(&Source(-2, Vec2(-300, 200))->GetOutput(), false);
    Process(64);
    EXPECT_EQ(Read(outerSink), -2);
    // The knob's current value follows the wire, so the face and the inner node both report the
    // driven -2.
    EXPECT_EQ(knob->GetKnob().GetCurrentValue(), -2);
}

// Only the open patch is animated: a wire faded into the face's knob takes its source
// directly from the Patch node's side, or from the Knob node's when the sub-patch is open.
TEST_F(SubPatch, AFadeIntoTheFacesKnobEndsWhicheverSideIsOpen)
{
    // Each pass builds a fresh editor and root patch, so the open state and fade of one pass
    // cannot carry into the other.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "sub-patch open" : "parent open");
        editor = MakeEditor();
        patch = editor->GetRootPatch();
        auto* group = Make<OndrelPatchNode>("Patch");
        auto* knob = Make<OndrelKnobNode>("Knob", Vec2(0, 0), &group->GetSubPatch());
        // A sink, so the engine runs the knob's fade.
        Make<OndrelValueNode>("Value", Vec2(200, 0), &group->GetSubPatch())
            ->GetInputs()[0]
            ->Connect(&knob->GetOutput(), false);
        OndrelOutput* source = &Source(1)->GetOutput();
        // Opening before connecting decides which side the fade is animated on.
        if (open)
            group->Open(editor.get());
        // true starts a crossfade, which the knob holds until the engine finishes it.
        knob->GetKnob().Connect(source, true);
        ASSERT_NE(knob->GetKnob().GetCrossfade(), nullptr);
        // At most 8 blocks of 256 frames, stopping once the engine flags the fade done; the ASSERT
        // fails if 2048 frames were not enough.
        for (int run = 0; run < 8 && !knob->GetKnob().GetCrossfade()->_done.load(); ++run)
            Process(256);
        ASSERT_TRUE(knob->GetKnob().GetCrossfade()->_done.load());
        // Update lets the editor side see the finished fade and drop it; only then must the engine
        // port point straight at the source.
        editor->Update();
        EXPECT_EQ(knob->GetKnob().GetCrossfade(), nullptr);
        // Whichever side was open, the end state is the same: the knob's engine port takes the
        // outer source's engine port.
        EXPECT_EQ(knob->GetKnob().GetEnginePort()->source.Get(), source->GetEnginePort().Get());
    }
}

TEST_F(SubPatch, FacePortsAreNumberedInNodeOrder)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    OndrelPatch& sub = group->GetSubPatch();
    auto* first = Make<OndrelInputNode>("Input", Vec2(0, 0), &sub);
    auto* second = Make<OndrelInputNode>("Input", Vec2(0, 0), &sub);
    auto* source = Source(1);
    // Input 1 of the face is second's port, so this wire belongs to second.
    group->GetInputs()[1]->Connect(&source->GetOutput(), false);

    // Made outside Make so it can be inserted at index 0, ahead of the existing Input nodes.
    std::unique_ptr<OndrelNode> made = OndrelFactory::Instance().Create(&sub, "Input", NewUUID());
    auto* earlier = static_cast<OndrelInputNode*>(made.get());
    // Inserting at 0 renumbers the face: earlier becomes input 0, first input 1 and second input
    // 2.
    ASSERT_TRUE(sub.InsertNode(std::move(made), 0));
    EXPECT_EQ(group->GetInputs(),
              (std::vector<OndrelInput*>{earlier->GetFaceInput(), first->GetFaceInput(), second->GetFaceInput()}));

    // Documents address the face by number: the wire now goes to input 2.
    rapidjson::Document wires(rapidjson::kArrayType);
    // Archived wires name face ports by index, so the wire that went to input 1 is written as
    // input 2 after the insert.
    group->ArchiveWires(wires, wires.GetAllocator());
    ASSERT_EQ(wires.Size(), 1u);
    EXPECT_EQ(wires[0]["input"].GetInt(), 2);
}

// The face's port lookups, which the sub-patch answers from its counts, against the face
// collected afresh, through inserts anywhere, deletes, undo and redo of mixed inner nodes.
TEST_F(SubPatch, FacePortLookupsFollowTheCollectedFaceThroughEveryChange)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    OndrelPatch& sub = group->GetSubPatch();
    // A top-level Constant supplies ports on no face, for the lookups that must answer -1.
    auto* other = Make("Constant");
    // Compares the indexed lookups, answered from counts, with the face vectors gathered afresh;
    // one past the end, -1 and foreign ports must give nullptr or -1.
    auto expectLookups = [&](int step) {
        const std::vector<OndrelInput*> inputs = group->GetInputs();
        const std::vector<OndrelOutput*> outputs = group->GetOutputs();
        for (size_t i = 0; i < inputs.size(); ++i) {
            // ASSERT inside the lambda returns only from the lambda, so the loop goes on after a
            // mismatch but the test is marked failed.
            ASSERT_EQ(group->InputAt(int64_t(i)), inputs[i]) << "step " << step << ", input " << i;
            ASSERT_EQ(group->IndexOfInput(inputs[i]), int(i)) << "step " << step;
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            ASSERT_EQ(group->OutputAt(int64_t(i)), outputs[i]) << "step " << step << ", output " << i;
            ASSERT_EQ(group->IndexOfOutput(outputs[i]), int(i)) << "step " << step;
        }
        EXPECT_EQ(group->InputAt(int64_t(inputs.size())), nullptr);
        EXPECT_EQ(group->OutputAt(int64_t(outputs.size())), nullptr);
        EXPECT_EQ(group->InputAt(-1), nullptr);
        EXPECT_EQ(group->IndexOfInput(other->GetInputs()[0]), -1);
        EXPECT_EQ(group->IndexOfOutput(other->GetOutputs()[0]), -1);
    };
    // The fixed seed 5 makes the 300 steps repeat identically on each run.
    std::mt19937 random(5);
    const char* const kinds[] = {"Input", "Output", "Knob", "Value", "Constant"};
    for (int step = 0; step < 300; ++step) {
        const std::vector<OndrelNode*> nodes = sub.GetNodes();
        // Choices 0 to 1 delete, 2 undoes, 3 redoes, and 4 to 7 or any choice that cannot be done
        // insert, so inserts dominate and the face grows.
        const unsigned choice = random() % 8;
        if (choice < 2 && !nodes.empty()) {
            nodes[random() % nodes.size()]->Delete();
        } else if (choice == 2 && editor->CanUndo()) {
            editor->Undo();
        } else if (choice == 3 && editor->CanRedo()) {
            editor->Redo();
        } else {
            // The kinds mix port nodes, which join the face, with Value and Constant, which do not
            // unless exposed.
            std::unique_ptr<OndrelNode> made = OndrelFactory::Instance().Create(&sub, kinds[random() % 5], NewUUID());
            OndrelNode* node = made.get();
            // The index ranges over 0 to size, so inserts land anywhere including after the last
            // node.
            ASSERT_TRUE(sub.InsertNode(std::move(made), random() % (nodes.size() + 1)));
            // Exposable kinds are exposed at once, so exposed widgets sit among the port nodes in
            // the sub-patch.
            if (node->CanExpose())
                node->Expose(Vec2(0, 0));
        }
        // Committing every step makes each change its own undo step for later undo and redo
        // choices to walk.
        editor->Commit();
        expectLookups(step);
    }
    // These counts show the walk built a sizeable face, so the lookups were checked against more
    // than a few ports.
    EXPECT_GT(group->GetInputs().size(), 10u);
    EXPECT_GT(group->GetOutputs().size(), 5u);
}

TEST_F(SubPatch, RenamingUndoesRedoesAndSurvivesTheSavedHistory)
{
    // Per port kind: its type name, the record its rename makes, its default name, the menu item
    // that renames it and how to read the label shown on the face.
    struct Kind {
        const char* type;
        const char* record;
        const char* name; // the new node's
        const char* item; // the menu's rename item
        std::function<std::string(OndrelNode*)> label;
    };
    const Kind kinds[] = {
        {"Input", "SetInputName", "input", "Rename Input",
         [](OndrelNode* n) { return static_cast<OndrelInputNode*>(n)->GetFaceInput()->GetLabel(); }},
        {"Output", "SetOutputName", "output", "Rename Output",
         [](OndrelNode* n) { return static_cast<OndrelOutputNode*>(n)->GetFaceOutput()->GetLabel(); }},
        {"Knob", "SetKnobName", "knob", "Rename",
         [](OndrelNode* n) { return static_cast<OndrelKnobNode*>(n)->GetKnob().GetLabel(); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.type);
        // A fresh editor per kind keeps each kind's undo history separate.
        editor = MakeEditor();
        patch = editor->GetRootPatch();
        auto* group = Make<OndrelPatchNode>("Patch");
        auto* node = dynamic_cast<OndrelSubPatchPortNode*>(Make(kind.type, Vec2(0, 0), &group->GetSubPatch()));
        ASSERT_NE(node, nullptr);
        const UUID id = node->GetID();
        EXPECT_EQ(node->GetName(), kind.name);
        EXPECT_EQ(kind.label(node), kind.name);
        editor->Commit();

        std::vector<std::string> menu = node->GetMenu();
        // The rename item comes last and there is no Expose item, since these nodes sit on the
        // face already.
        EXPECT_EQ(menu.back(), kind.item);
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "Expose"), 0);
        node->PerformMenuCommand(kind.item, editor.get());
        // EnterText answers the text dialog that the rename command opened.
        editor->EnterText("gain");
        editor->Commit();
        EXPECT_EQ(node->GetName(), "gain");
        EXPECT_EQ(kind.label(node), "gain");

        // The step back holds the old name, in the record's JSON form.
        const UndoStack& stack = editor->GetUndoStack();
        // The step just below the index holds the rename; its undo record must exist before it is
        // dereferenced.
        ASSERT_NE(stack.GetStates()[stack.GetIndex() - 1]->undo, nullptr);
        const StateManager::Undo& record = *stack.GetStates()[stack.GetIndex() - 1]->undo;
        rapidjson::Document json(rapidjson::kObjectType);
        json.AddMember("type", JsonText(record.GetType(), json.GetAllocator()), json.GetAllocator());
        record.Archive(json, json.GetAllocator());
        // The record is written as type, node id and the old name, the form the undo factory reads
        // back below.
        EXPECT_EQ(Write(json), Format(R"({"type":"%","node":"%","name":"%"})", kind.record, id, kind.name));

        // The same name again is a step too.
        node->SetName("gain");
        editor->Commit();
        // The first undo only reverts the repeat to "gain"; the second reaches the default name.
        editor->Undo();
        EXPECT_EQ(node->GetName(), "gain");
        editor->Undo();
        EXPECT_EQ(node->GetName(), kind.name);
        editor->Redo();
        EXPECT_EQ(node->GetName(), "gain");
        EXPECT_EQ(kind.label(node), "gain");

        // Saved with its history, the step still leads back.
        std::string text = Saved();
        // The new editor loads the saved text with its history, so undo after load must still find
        // the node by id.
        editor = MakeEditor();
        ASSERT_TRUE(editor->Load(text.data(), text.size()));
        auto* loaded = dynamic_cast<OndrelSubPatchPortNode*>(editor->FindNode(id));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetName(), "gain");
        editor->Undo();
        // Looked up again by id because undo may remake the node as a new object.
        EXPECT_EQ(static_cast<OndrelSubPatchPortNode*>(editor->FindNode(id))->GetName(), kind.name);

        // The undo factory makes the record from its JSON by its registered name.
        rapidjson::Document typed;
        const std::string recordText = Format(R"({"type":"%","node":"%","name":"from the factory"})", kind.record, id);
        ASSERT_TRUE(ParseJson(typed, recordText));
        // Make picks the record kind from the "type" member among the registered names.
        std::unique_ptr<StateManager::Undo> made = UndoFactory::Instance().Make(typed);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), kind.record);
        // The record finds its node by id, so it acts on the loaded editor's node.
        made->Apply(editor.get());
        auto* renamed = static_cast<OndrelSubPatchPortNode*>(editor->FindNode(id));
        EXPECT_EQ(renamed->GetName(), "from the factory");
        EXPECT_EQ(kind.label(renamed), "from the factory");
    }
}

TEST_F(SubPatch, NameRecordsLeaveUnknownNodesAndOtherKindsAlone)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    auto* knob = Make<OndrelKnobNode>("Knob", Vec2(0, 0), &group->GetSubPatch());
    // Each record names a node of the wrong kind or an id that is not there; none may rename
    // anything, and the knob keeps its default.
    SetInputName(knob->GetID(), "x").Apply(editor.get());
    SetOutputName(NewUUID(), "x").Apply(editor.get());
    SetKnobName(group->GetID(), "x").Apply(editor.get());
    EXPECT_EQ(knob->GetName(), "knob");

    // Records from outside without a node or a string name are dropped.
    for (const char* text : {R"({"type":"SetKnobName","name":"x"})",
                             R"({"type":"SetKnobName","node":"not an id","name":"x"})",
                             R"({"type":"SetInputName","node":"00000000-0000-4000-8000-000000000000","name":5})",
                             R"({"type":"SetOutputName","node":"00000000-0000-4000-8000-000000000000"})"}) {
        rapidjson::Document json;
        ASSERT_TRUE(ParseJson(json, text));
        // Missing node, an unparsable id, a non-string name and a missing name each make Make
        // return nullptr.
        EXPECT_EQ(UndoFactory::Instance().Make(json), nullptr) << text;
    }
}

TEST_F(SubPatch, PortKindsStayOnTheFaceWhateverADocumentSays)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 0), &group->GetSubPatch());
    // An Input node inside a sub-patch is exposed from creation.
    EXPECT_TRUE(inlet->IsExposed());
    // Expose and Unexpose records applied to it change nothing: its port stays on the face and the
    // count stays at one.
    Expose(inlet->GetID(), Vec2(5, 5)).Apply(editor.get());
    Unexpose(inlet->GetID()).Apply(editor.get());
    EXPECT_TRUE(inlet->IsExposed());
    EXPECT_EQ(group->GetInputs().size(), 1u);
    inlet->SetExposedPosition(Vec2(10, 20));
    rapidjson::Document json(rapidjson::kObjectType);
    // The exact string shows position, name and exposedPosition are stored and no exposed flag is
    // written.
    inlet->Archive(json, json.GetAllocator());
    EXPECT_EQ(Write(json), Format(R"({"type":"Input","id":"%","position":{"x":0.0,"y":0.0},"name":"input",)"
                                  R"("exposedPosition":{"x":10.0,"y":20.0}})",
                                  inlet->GetID()));

    // At the top level there is no face port, and the position is still written.
    auto* top = Make<OndrelInputNode>("Input");
    EXPECT_EQ(top->GetFaceInput(), nullptr);
    EXPECT_EQ(top->GetExposableWidget(), nullptr);
    rapidjson::Document topJson(rapidjson::kObjectType);
    top->Archive(topJson, topJson.GetAllocator());
    // exposedPosition is written even with no face, as (0, 0) when never set.
    EXPECT_EQ(Write(topJson["exposedPosition"]), R"({"x":0.0,"y":0.0})");
    auto* knob = Make<OndrelKnobNode>("Knob");
    // A top-level Knob's only input is its knob, so it can be wired from outside.
    EXPECT_EQ(knob->GetInputs(), std::vector<OndrelInput*>{&knob->GetKnob()});
}

TEST_F(SubPatch, DeletingAWiredPortNodeAndUndoingRestoresTheOuterWire)
{
    for (const char* type : {"Input", "Output", "Knob"}) {
        SCOPED_TRACE(type);
        editor = MakeEditor();
        patch = editor->GetRootPatch();
        auto* group = Make<OndrelPatchNode>("Patch");
        OndrelNode* inner = Make(type, Vec2(0, 0), &group->GetSubPatch());
        const UUID id = inner->GetID();
        OndrelInput* outerInput = nullptr;
        // Input and Knob give the face an input, Output gives it an output; the branch wires
        // whichever exists from outside.
        if (group->GetOutputs().empty()) {
            group->GetInputs()[0]->Connect(&Source(1)->GetOutput(), false);
        } else {
            auto* sink = Make<OndrelValueNode>("Value", Vec2(300, 0));
            outerInput = sink->GetInputs()[0];
            outerInput->Connect(group->GetOutputs()[0], false);
        }
        editor->Commit();
        // A node's menu shows while its patch is the one open.
        group->Open(editor.get());
        inner->PerformMenuCommand("Delete", editor.get());
        editor->Commit();
        EXPECT_EQ(editor->FindNode(id), nullptr);
        // Both face lists empty with the node, and an outer wire to its output is cut.
        EXPECT_TRUE(group->GetInputs().empty());
        EXPECT_TRUE(group->GetOutputs().empty());
        if (outerInput) {
            EXPECT_EQ(outerInput->GetConnection(), nullptr);
        }

        // Undo brings the node back under the same id and the outer wire back to the restored face
        // port.
        editor->Undo();
        ASSERT_NE(editor->FindNode(id), nullptr);
        if (outerInput) {
            ASSERT_EQ(group->GetOutputs().size(), 1u);
            EXPECT_EQ(outerInput->GetConnection(), group->GetOutputs()[0]);
        } else {
            ASSERT_EQ(group->GetInputs().size(), 1u);
            EXPECT_NE(group->GetInputs()[0]->GetConnection(), nullptr);
        }
    }
}

TEST_F(SubPatch, TheFaceBoxIsTheUnionOfItsWidgetsWithAMargin)
{
    auto* group = Make<OndrelPatchNode>("Patch", Vec2(50, 60));
    Draw();
    // An empty face is a 100 by 100 box at the node's position.
    EXPECT_EQ(group->GetBounds(), Box(Vec2(50, 60), Vec2(150, 160)));

    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 0), &group->GetSubPatch());
    inlet->SetExposedPosition(Vec2(30, 40));
    Draw();
    // A port of radius 10 with its label to the right.
    const Box port = inlet->GetFaceInput()->GetBounds();
    // The port's minimum is the exposed position less the radius: (30, 40) - (10, 10) = (20, 30);
    // max.x passes 40 because the label extends right.
    EXPECT_EQ(port.min, Vec2(20, 30));
    EXPECT_GT(port.max.x, 40);
    // The port box grown by 10 on each side, then offset by the node's place (50, 60).
    EXPECT_EQ(group->GetBounds(), Box(port.min - Vec2(10, 10), port.max + Vec2(10, 10)) + Vec2(50, 60));
    // Contains follows the face box: local (30, 40) is the port centre, while local (5, 5) lies
    // outside the grown box that starts at (10, 20).
    EXPECT_TRUE(group->Contains(Vec2(50 + 30, 60 + 40)));
    EXPECT_FALSE(group->Contains(Vec2(50 + 5, 60 + 5)));
}

TEST_F(SubPatch, AFaceDragIsOneUndoStepOnAGridOfFive)
{
    auto* group = Make<OndrelPatchNode>("Patch", Vec2(100, 100));
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 0), &group->GetSubPatch());
    auto* other = Make<OndrelInputNode>("Input", Vec2(0, 0), &group->GetSubPatch());
    other->SetExposedPosition(Vec2(0, 40));
    Draw();
    editor->Commit();
    const size_t steps = editor->GetUndoStack().GetIndex();

    std::vector<std::string> menu = group->GetMenu();
    // The last two items are Open and Edit UI; editing turns the last item into Lock UI.
    EXPECT_EQ(std::vector<std::string>(menu.end() - 2, menu.end()), (std::vector<std::string>{"Open", "Edit UI"}));
    group->PerformMenuCommand("Edit UI", editor.get());
    EXPECT_EQ(group->GetMenu().back(), "Lock UI");

    // Picked 3 units off the port's centre; the drag is measured from there.
    Event press = At(EventType::MouseDown, Vec2(103, 101));
    // The port centre is at (100, 100), so the press at (103, 101) grabs it 3 right and 1 up, and
    // the drag keeps that offset.
    ASSERT_TRUE(group->ProcessEvent(press));
    // Only the last drag position decides where the port ends.
    for (Vec2 to : {Vec2(120, 90), Vec2(115.5f, 88.2f), Vec2(90.9f, 103)}) {
        Event drag = At(EventType::MouseDrag, to);
        EXPECT_TRUE(group->ProcessEvent(drag));
    }
    // Less the node's place and the grab, (90.9, 103) is (-12.1, 2): each cut toward zero
    // to a multiple of 5.
    EXPECT_EQ(inlet->GetExposedPosition(), Vec2(-10, 0));
    // The face port moves with the exposed position.
    EXPECT_EQ(inlet->GetFaceInput()->GetPosition(), Vec2(-10, 0));
    Event release = At(EventType::MouseUp, Vec2(90.9f, 103));
    EXPECT_TRUE(group->ProcessEvent(release));
    editor->Commit();
    // The press, three moves and release are one undo step.
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), steps + 1);
    // Only the grabbed port moved; the other keeps (0, 40).
    EXPECT_EQ(other->GetExposedPosition(), Vec2(0, 40));
    editor->Undo();
    EXPECT_EQ(inlet->GetExposedPosition(), Vec2(0, 0));
    editor->Redo();

    // A drag that ends where it began moved nothing and leaves no step.
    Draw();
    // After the drag the inlet's port centre is at (90, 100), so this press lands on it.
    Event again = At(EventType::MouseDown, Vec2(90, 100));
    ASSERT_TRUE(group->ProcessEvent(again));
    Event still = At(EventType::MouseDrag, Vec2(90, 100));
    group->ProcessEvent(still);
    Event up = At(EventType::MouseUp, Vec2(90, 100));
    group->ProcessEvent(up);
    editor->Commit();
    // A drag with no movement adds no step and leaves the position at (-10, 0).
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), steps + 1);
    EXPECT_EQ(inlet->GetExposedPosition(), Vec2(-10, 0));

    // Locked, a press on a face port moves nothing on the face.
    group->PerformMenuCommand("Lock UI", editor.get());
    Event locked = At(EventType::MouseDown, Vec2(90, 100));
    // While locked the press is still consumed, but the exposed position stays.
    EXPECT_TRUE(group->ProcessEvent(locked));
    Event letGo = At(EventType::MouseUp, Vec2(90, 100));
    group->ProcessEvent(letGo);
    EXPECT_EQ(inlet->GetExposedPosition(), Vec2(-10, 0));
}

// The drag holds the node by id: an undo in the middle remakes it as a new object.
TEST_F(SubPatch, AFaceDragSurvivesItsNodeBeingRemadeByUndo)
{
    auto* group = Make<OndrelPatchNode>("Patch", Vec2(100, 100));
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 0), &group->GetSubPatch());
    const UUID id = inlet->GetID();
    Draw();
    editor->Commit();
    inlet->SetName("moved soon");
    editor->Commit();
    group->PerformMenuCommand("Edit UI", editor.get());
    // The press lands on the inlet's port centre (100, 100) with edit mode on.
    Event press = At(EventType::MouseDown, Vec2(100, 100));
    ASSERT_TRUE(group->ProcessEvent(press));
    Event drag = At(EventType::MouseDrag, Vec2(110, 100));
    group->ProcessEvent(drag);
    // Deleting it and undoing the deletion makes a new node under the same id.
    inlet->Delete();
    editor->Commit();
    editor->Undo();
    ASSERT_NE(editor->FindNode(id), nullptr);
    Event further = At(EventType::MouseDrag, Vec2(120, 100));
    // The drag finds the node by id, so it continues on the remade node rather than the deleted
    // object.
    EXPECT_TRUE(group->ProcessEvent(further));
    Event up = At(EventType::MouseUp, Vec2(120, 100));
    EXPECT_TRUE(group->ProcessEvent(up));
    EXPECT_NE(editor->FindNode(id), nullptr);
}

TEST_F(SubPatch, OpeningStartsFromTheFaceAndFadesTheRestIn)
{
    auto* outer = Make<OndrelPatchNode>("Patch", Vec2(100, 50));
    OndrelPatch& sub = outer->GetSubPatch();
    // Parent zoom 2 and pan (7, 9) against the sub-patch's own zoom 0.5 and pan (3, 4), so the
    // checks can tell which values opening uses.
    patch->SetZoom(2, false);
    patch->SetPan(Vec2(7, 9), false);
    sub.SetPan(Vec2(3, 4), false);
    sub.SetZoom(0.5f, false);
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(300, 300), &sub);
    inlet->SetExposedPosition(Vec2(0, 20));
    auto* light = Make("Light", Vec2(400, 300), &sub);
    light->Expose(Vec2(50, 10));
    auto* hidden = Make("Value", Vec2(500, 300), &sub);
    auto* inner = Make<OndrelPatchNode>("Patch", Vec2(0, 0), &sub);

    // A double click opens it.
    Draw();
    const Box face = outer->GetBounds();
    Event click = At(EventType::MouseDown, (face.min + face.max) * 0.5f);
    click.doubleClick = true;
    ASSERT_TRUE(outer->ProcessEvent(click));
    EXPECT_EQ(editor->GetCurrentPatch(), &sub);
    // The display zoom starts at the parent's 2, not the sub-patch's 0.5.
    EXPECT_EQ(sub.GetDisplayZoom(), 2);
    const Vec2 pans = Vec2(7, 9) - Vec2(3, 4);
    // With pans (4, 5): (100, 50) + (0, 20) + (4, 5) = (104, 75), so the inlet starts where its
    // port sat on the face.
    EXPECT_EQ(inlet->GetDisplayPosition(), Vec2(100, 50) + Vec2(0, 20) + pans);
    // Face nodes start fully shown; hidden, not on the face, starts at fade 0 and fades in.
    EXPECT_EQ(inlet->GetFade(), 1);
    // The lamp's own place in its node is taken off, so the lamp itself starts on the face.
    const Vec2 lamp = static_cast<OndrelExposeWidget*>(light->GetExposableWidget())->GetWidget()->GetPosition();
    EXPECT_EQ(light->GetDisplayPosition(), Vec2(100, 50) + Vec2(50, 10) + pans - lamp);
    EXPECT_EQ(hidden->GetFade(), 0);

    // Two levels deep through the menu; the editor's stack holds every level.
    inner->PerformMenuCommand("Open", editor.get());
    EXPECT_EQ(editor->GetCurrentPatch(), &inner->GetSubPatch());
    // Each ExitPatch leaves one level; two reach the root.
    EXPECT_TRUE(editor->ExitPatch());
    EXPECT_TRUE(editor->ExitPatch());
    EXPECT_EQ(editor->GetCurrentPatch(), patch);
}

TEST_F(SubPatch, ControlRateReachesEveryDepthAndTheGroupKeepsNoFlag)
{
    auto* outer = Make<OndrelPatchNode>("Patch");
    auto* inner = Make<OndrelPatchNode>("Patch", Vec2(0, 0), &outer->GetSubPatch());
    OndrelNode* near = Make("Noise", Vec2(0, 0), &outer->GetSubPatch());
    OndrelNode* deep = Make("Noise", Vec2(0, 0), &inner->GetSubPatch());
    editor->Commit();
    // Set on the outer group, the rate reaches nodes inside nested groups too.
    outer->SetControlRate(1);
    editor->Commit();
    EXPECT_EQ(near->GetControlRate(), 1);
    EXPECT_EQ(deep->GetControlRate(), 1);
    rapidjson::Document json(rapidjson::kObjectType);
    outer->Archive(json, json.GetAllocator());
    // Neither Patch node archives a sampleRate member; the rate lives on the nodes inside.
    EXPECT_FALSE(json.HasMember("sampleRate"));
    EXPECT_FALSE(json["subPatch"]["nodes"][0].HasMember("sampleRate")); // the inner Patch node
    // One undo returns every node to 0.
    editor->Undo();
    EXPECT_EQ(near->GetControlRate(), 0);
    EXPECT_EQ(deep->GetControlRate(), 0);
}

TEST_F(SubPatch, ANestedDocumentWithWiresToFacePortsLoadsAndSavesTheSame)
{
    // root: source -> outer face -> Input -> inner face -> Input -> Output -> inner face
    //       -> Output -> outer face -> sink
    auto* outer = Make<OndrelPatchNode>("Patch", Vec2(0, 0));
    OndrelPatch& a = outer->GetSubPatch();
    auto* aIn = Make<OndrelInputNode>("Input", Vec2(-200, 0), &a);
    auto* inner = Make<OndrelPatchNode>("Patch", Vec2(0, 0), &a);
    auto* aOut = Make<OndrelOutputNode>("Output", Vec2(200, 0), &a);
    OndrelPatch& b = inner->GetSubPatch();
    auto* bIn = Make<OndrelInputNode>("Input", Vec2(-200, 0), &b);
    auto* bOut = Make<OndrelOutputNode>("Output", Vec2(200, 0), &b);
    bOut->GetInput().Connect(&bIn->GetOutput(), false);
    bIn->SetExposedPosition(Vec2(0, 15));
    bOut->SetExposedPosition(Vec2(80, 15));
    // Input 0 of inner is bIn's face port and output 0 is bOut's, so the signal passes two faces
    // each way.
    inner->GetInputs()[0]->Connect(&aIn->GetOutput(), false);
    aOut->GetInput().Connect(inner->GetOutputs()[0], false);
    aOut->SetExposedPosition(Vec2(60, 5));
    auto* sink = Make<OndrelValueNode>("Value", Vec2(300, 0));
    sink->GetInputs()[0]->Connect(outer->GetOutputs()[0], false);
    outer->GetInputs()[0]->Connect(&Source(0.5f)->GetOutput(), false);
    Process(64);
    // The 0.5 source crosses both faces in and out unchanged.
    EXPECT_EQ(Read(sink), 0.5f);

    const UUID sinkID = sink->GetID(), deepInlet = bIn->GetID(), outlet = aOut->GetID();
    const std::string text = Saved();
    editor = MakeEditor();
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    // Saving the loaded document must give identical text, so nothing is dropped or reordered on
    // load.
    EXPECT_EQ(Saved(), text);
    auto* loadedSink = dynamic_cast<OndrelValueNode*>(editor->FindNode(sinkID));
    ASSERT_NE(loadedSink, nullptr);
    Process(64);
    EXPECT_EQ(Read(loadedSink), 0.5f);
    // The face keeps its places.
    auto* loadedIn = dynamic_cast<OndrelInputNode*>(editor->FindNode(deepInlet));
    ASSERT_NE(loadedIn, nullptr);
    // The exposed positions survive the round trip.
    EXPECT_EQ(loadedIn->GetFaceInput()->GetPosition(), Vec2(0, 15));
    auto* loadedOut = dynamic_cast<OndrelOutputNode*>(editor->FindNode(outlet));
    ASSERT_NE(loadedOut, nullptr);
    EXPECT_EQ(loadedOut->GetFaceOutput()->GetPosition(), Vec2(60, 5));
}

TEST_F(SubPatch, MalformedValuesAreRefusedWithAWarning)
{
    const std::string id = UUIDToString(NewUUID());
    // Each bad value in turn: a number for subPatch, a number for name, text for knob and a number
    // for exposedPosition.
    const std::string text =
        R"({"patch": {"nodes": [{"type": "Patch", "id": ")" + id + R"(", "subPatch": 3},)"
        R"({"type": "Patch", "id": ")" + UUIDToString(NewUUID()) + R"(", "subPatch": {"nodes": [)"
        R"({"type": "Input", "id": ")" + UUIDToString(NewUUID()) + R"(", "name": 5},)"
        R"({"type": "Knob", "id": ")" + UUIDToString(NewUUID()) + R"(", "name": "k", "knob": "loud"},)"
        R"({"type": "Output", "id": ")" + UUIDToString(NewUUID()) + R"(", "exposedPosition": 1}]}}]}})";
    testing::internal::CaptureStdout();
    // Load still succeeds; the bad values are reported on stdout and skipped.
    ASSERT_TRUE(editor->Load(text.data(), text.size()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("\"subPatch\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"name\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"knob\""), std::string::npos) << printed;
    std::vector<OndrelNode*> nodes = editor->GetRootPatch()->GetNodes();
    // Both Patch nodes are kept, including the one whose subPatch was a number.
    ASSERT_EQ(nodes.size(), 2u);
    auto* second = static_cast<OndrelPatchNode*>(nodes[1]);
    std::vector<OndrelNode*> inner = second->GetSubPatch().GetNodes();
    ASSERT_EQ(inner.size(), 3u);
    // The numeric name falls back to "input", and the knob's text value leaves its stored value at
    // 0.5.
    EXPECT_EQ(static_cast<OndrelInputNode*>(inner[0])->GetName(), "input");
    EXPECT_EQ(static_cast<OndrelKnobNode*>(inner[1])->GetName(), "k");
    EXPECT_EQ(static_cast<OndrelKnobNode*>(inner[1])->GetKnob().GetStoredValue(), 0.5f);

    // A node state naming a Patch node that is filled does not fill it twice.
    rapidjson::Document state(rapidjson::kObjectType);
    second->Archive(state, state.GetAllocator());
    testing::internal::CaptureStdout();
    // Applying the Patch node's own archived state must not add its inner nodes a second time;
    // stdout is captured to hide any warning.
    SetNodeState(second->GetID(), state).Apply(editor.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(second->GetSubPatch().GetNodes().size(), 3u);

    // Nested beyond the depth that documents may have, a document is refused whole.
    auto patchNode = [](const std::string& inside) {
        return R"({"type": "Patch", "id": ")" + UUIDToString(NewUUID()) + R"(", "subPatch": {"nodes": [)" + inside +
               "]}}";
    };
    std::string deep = patchNode("");
    // Each patchNode adds three JSON levels (node object, subPatch object, nodes array), so
    // MaxJsonDepth / 3 more wrappings plus the root exceed the limit.
    for (int level = 0; level < MaxJsonDepth / 3; ++level)
        deep = patchNode(deep);
    deep = R"({"patch": {"nodes": [)" + deep + "]}}";
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The whole load fails and the two root nodes already loaded remain.
    EXPECT_FALSE(editor->Load(deep.data(), deep.size()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(editor->GetRootPatch()->GetNodes().size(), 2u);
}

TEST_F(SubPatch, AWiredKnobIgnoresThePointerInsideItsNode)
{
    auto* group = Make<OndrelPatchNode>("Patch");
    auto* knob = Make<OndrelKnobNode>("Knob", Vec2(0, 0), &group->GetSubPatch());
    std::vector<OndrelWidget*> widgets = knob->GetWidgets();
    ASSERT_EQ(widgets.size(), 2u);
    // The first widget is the knob drawn inside the node; setting the exposed position leaves it
    // at (0, 0).
    OndrelWidget* shown = widgets[0];
    knob->SetExposedPosition(Vec2(40, 40));
    EXPECT_EQ(shown->GetPosition(), Vec2(0, 0));
    Event press = At(EventType::MouseDown, Vec2(0, 0));
    // Unwired, a press on it is taken; StopDragging ends that drag before the next press.
    EXPECT_TRUE(shown->ProcessEvent(press));
    knob->GetKnob().StopDragging();
    group->GetInputs()[0]->Connect(&Source(1)->GetOutput(), false);
    Event again = At(EventType::MouseDown, Vec2(0, 0));
    // Once an outer wire drives the knob, the inner widget refuses the pointer.
    EXPECT_FALSE(shown->ProcessEvent(again));
}

TEST_F(SubPatch, PortNodesLayOutAroundTheirPortsAndKnob)
{
    auto* knob = Make<OndrelKnobNode>("Knob", Vec2(10, 10));
    // Before the knob measured itself, its circle of radius 20; 30 more on the right.
    EXPECT_EQ(knob->GetBounds(), Box(Vec2(10 - 40, 10 - 40), Vec2(10 + 70, 10 + 40)));
    auto* inlet = Make<OndrelInputNode>("Input", Vec2(0, 200));
    inlet->SetName("a longer name");
    Draw();
    const Box measured = knob->GetKnob().GetBounds();
    // After drawing, the bounds are the measured knob box grown by 20, with 30 more on the right,
    // around the node's place.
    EXPECT_EQ(knob->GetBounds(), Box(Vec2(10, 10) + measured.min - Vec2(20, 20), Vec2(10, 10) + measured.max + Vec2(50, 20)));
    // The output sits 10 + 20 in from the right edge, at y 0.
    EXPECT_EQ(knob->GetOutput().GetPosition(), Vec2(knob->GetBounds().max.x - 10 - 20, 0));
    // The inlet widens with its label and keeps its output 20 from the right edge.
    const float width = inlet->GetWidth();
    // Width is the label-driven output box plus 60, but never below 80.
    EXPECT_EQ(width, std::max(80.0f, inlet->GetOutput().GetBounds().GetSize().x + 60));
    EXPECT_GT(width, 80);
    EXPECT_EQ(inlet->GetOutput().GetPosition(), Vec2(width - 20, 20));
    EXPECT_EQ(inlet->GetBounds(), Box(Vec2(0, 200), Vec2(width, 240)));
}
