// The model's undo records: their JSON form survives the factory, and applying them
// restores what the edit replaced.

#include "ModelFixture.h"
#include "ondrel/UndoFactory.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/nodes/OndrelPatchNode.h"
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"

#include <functional>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace ModelKinds;

namespace {

// Writes with rapidjson's compact Writer, so the text has no spaces between tokens; the expected
// strings below are written the same way and compared character for character.
std::string Write(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The record's object as the history writes it: "type", then its own keys.
std::string Archive(const StateManager::Undo& record, rapidjson::Document& document)
{
    // SetObject clears whatever the document held, and "type" is added before the record's own
    // Archive call, so "type" always comes first in the output; the order of the remaining keys is
    // whatever each record's Archive writes.
    document.SetObject();
    document.AddMember("type", JsonText(record.GetType(), document.GetAllocator()), document.GetAllocator());
    record.Archive(document, document.GetAllocator());
    // The caller keeps the filled document as well as the text, so the same object can be handed
    // straight to the factory.
    return Write(document);
}

} // namespace

// Each record is archived, rebuilt by the factory from that JSON, and archived again; both texts
// must equal the expected one, so a key the factory drops or misreads shows up as a mismatch.
TEST(UndoRecords, JsonFormsSurviveTheFactory)
{
    UUID node = UUIDFromString("01234567-89ab-cdef-0123-456789abcdef");
    UUID other = UUIDFromString("fedcba98-7654-3210-fedc-ba9876543210");
    rapidjson::Document state;
    // This parsed archive is the payload of both SetNodeState and InsertNode, and it reappears
    // verbatim inside their expected JSON.
    state.Parse(R"({"type": "TestAdd", "id": "01234567-89ab-cdef-0123-456789abcdef"})");
    // n and o are the archived forms of node and other, with their quotes, for splicing into the
    // expected strings.
    std::string n = R"("01234567-89ab-cdef-0123-456789abcdef")";
    std::string o = R"("fedcba98-7654-3210-fedc-ba9876543210")";
    struct Case {
        std::unique_ptr<StateManager::Undo> record;
        std::string json;
    };
    // The factory keys on the "type" string, not the class: UndoNodePosition archives as
    // "SetNodePosition". For SetNodeSampleRate, 1 is written as "control" and 0 as "audio". Knob
    // indices and CC are written as integers, but values and coordinates as numbers with a
    // fraction (8.0f gives 8.0, Vec2(1, 2) gives 1.0 and 2.0).
    Case cases[] = {
        {std::make_unique<Connect>(node, 1, other, 2),
         R"({"type":"Connect","from":)" + n + R"(,"output":1,"to":)" + o + R"(,"input":2})"},
        {std::make_unique<Disconnect>(node, 3), R"({"type":"Disconnect","node":)" + n + R"(,"input":3})"},
        {std::make_unique<SetKnobValue>(node, 0, 0.5f), R"({"type":"SetKnobValue","node":)" + n + R"(,"knob":0,"value":0.5})"},
        {std::make_unique<SetKnobMin>(node, 1, -2.0f), R"({"type":"SetKnobMin","node":)" + n + R"(,"knob":1,"min":-2.0})"},
        {std::make_unique<SetKnobMax>(node, 1, 8.0f), R"({"type":"SetKnobMax","node":)" + n + R"(,"knob":1,"max":8.0})"},
        {std::make_unique<SetKnobCC>(node, 0, 7), R"({"type":"SetKnobCC","node":)" + n + R"(,"knob":0,"CC":7})"},
        {std::make_unique<SetNodeState>(node, state),
         R"({"type":"SetNodeState","node":)" + n + R"(,"state":{"type":"TestAdd","id":)" + n + "}}"},
        {std::make_unique<UndoNodePosition>(node, Vec2(1, 2)),
         R"({"type":"SetNodePosition","position":{"x":1.0,"y":2.0},"node":)" + n + "}"},
        {std::make_unique<Unexpose>(node), R"({"type":"Unexpose","node":)" + n + "}"},
        {std::make_unique<Expose>(node, Vec2(0, 20)), R"({"type":"Expose","node":)" + n + R"(,"position":{"x":0.0,"y":20.0}})"},
        {std::make_unique<SetExposedPosition>(node, Vec2(3, 4)),
         R"({"type":"SetExposedPosition","node":)" + n + R"(,"position":{"x":3.0,"y":4.0}})"},
        {std::make_unique<SetNodeSampleRate>(node, 1), R"({"type":"SetNodeSampleRate","sampleRate":"control","node":)" + n + "}"},
        {std::make_unique<SetNodeSampleRate>(node, 0), R"({"type":"SetNodeSampleRate","sampleRate":"audio","node":)" + n + "}"},
        {std::make_unique<RemoveNode>(node), R"({"type":"RemoveNode","node":)" + n + "}"},
        {std::make_unique<InsertNode>(other, state, 4),
         R"({"type":"InsertNode","patch":)" + o + R"(,"node":{"type":"TestAdd","id":)" + n + R"(},"index":4})"},
    };
    for (Case& c : cases) {
        rapidjson::Document written;
        EXPECT_EQ(Archive(*c.record, written), c.json);
        // The factory reads the same document that Archive filled, including its leading "type"
        // key.
        std::unique_ptr<StateManager::Undo> read = UndoFactory::Instance().Make(JsonReader(written));
        // ASSERT stops the test here, because a null record would be dereferenced by the Archive
        // call below; the streamed text names the failing case.
        ASSERT_NE(read, nullptr) << c.json;
        rapidjson::Document again;
        EXPECT_EQ(Archive(*read, again), c.json);
    }
    // Records from outside missing what they cannot do without are dropped.
    for (const char* bad : {R"({"type":"Connect","output":1,"input":2})",
                            R"({"type":"InsertNode","patch":)" "\"fedcba98-7654-3210-fedc-ba9876543210\"" R"(,"node":{"id":3}})",
                            R"({"type":"SetNodeState","node":"x"})"}) {
        // Each case lacks something its record needs. Connect has no "from" or "to", InsertNode's
        // node archive has a numeric "id" and no "type", and SetNodeState's "node" is not a UUID
        // and it has no "state".
        rapidjson::Document document;
        document.Parse(bad);
        // Make returns null rather than a record with missing parts.
        EXPECT_EQ(UndoFactory::Instance().Make(JsonReader(document)), nullptr) << bad;
    }
}

using Records = ModelFixture;

TEST_F(Records, NodeEditsApplyAndRevert)
{
    auto* node = Make<KnobNode>("TestKnob", Vec2(10, 10));
    // This Commit sets the baseline that the single Undo below returns to.
    editor->Commit();

    // A kind's archived setting: one SetNodeState step holding the whole archive.
    node->RecordState();
    // RecordState is called once, before any change, so the three edits that follow all fall into
    // the one step the next Commit makes.
    node->knob.SetValueNow(0.9f);
    node->SetControlRate(1);
    node->SetPosition(Vec2(50, 60));
    editor->Commit();
    // A single Undo must revert the knob value, the control rate and the position together.
    editor->Undo();
    EXPECT_EQ(node->knob.GetStoredValue(), 0.5f);
    EXPECT_EQ(node->GetControlRate(), 0);
    EXPECT_EQ(node->GetPosition(), Vec2(10, 10));
    editor->Redo();
    EXPECT_EQ(node->knob.GetStoredValue(), 0.9f);
    EXPECT_EQ(node->GetControlRate(), 1);
    EXPECT_EQ(node->GetPosition(), Vec2(50, 60));

    // Expose is for nodes of sub-patches only.
    node->Expose(Vec2(0, 20));
    // The node sits in the top-level patch, not a sub-patch, so the call leaves it unexposed.
    EXPECT_FALSE(node->IsExposed());

    // Records naming a node or port that is gone do nothing.
    UUID gone = NewUUID();
    // Each record below names something missing: an unknown source node, input 99, an input that
    // holds no knob, and an insert into an unknown patch with an empty archive. Applying them must
    // leave the model as it was.
    Connect(gone, 0, node->GetID(), 1).Apply(editor.get());
    Disconnect(node->GetID(), 99).Apply(editor.get());
    SetKnobValue(node->GetID(), 1, 0.1f).Apply(editor.get()); // input 1 is no knob
    InsertNode(NewUUID(), rapidjson::Value(rapidjson::kObjectType), 0).Apply(editor.get());
    // 0.9f is the value set above, so no record touched the knob, and the patch still holds its
    // one node.
    EXPECT_EQ(node->knob.GetStoredValue(), 0.9f);
    EXPECT_EQ(patch->GetNodes().size(), 1u);
}

TEST_F(Records, RemovingAWiredNodeUnlinksItsWiresFirst)
{
    auto* one = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd");
    auto* last = Make<AddNode>("TestAdd");
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    last->GetInputs()[0]->Connect(add->GetOutputs()[0], false);
    // A record from a document may name a node that still has wires.
    RemoveNode(add->GetID()).Apply(editor.get());
    EXPECT_TRUE(one->GetOutputs()[0]->GetConnections().empty());
    EXPECT_EQ(last->GetInputs()[0]->GetConnection(), nullptr);
    EXPECT_EQ(patch->GetNodes().size(), 2u);
}

namespace {

// A record from outside whose edit reaches two recorded edits.
class TwoEdits : public StateManager::Undo {
public:
    // A record whose Apply makes two edits, each of which the history records, so undoing it
    // exercises a return that records while it runs.
    explicit TwoEdits(UUID node) : _node(node) {}
    void Apply(OndrelEditor* editor) override
    {
        OndrelNode* node = editor->FindNode(_node);
        node->SetPosition(node->GetPosition() + Vec2(1, 0));
        // 1 - rate switches between 0 and 1, so applying the record twice restores the rate.
        node->SetControlRate(1 - node->GetControlRate());
    }
    std::string GetType() const override { return "TestTwoEdits"; }
    // It writes no keys; the record exists only in memory.
    void Archive(rapidjson::Value&, JsonAllocator&) const override {}

private:
    UUID _node;
};

} // namespace

TEST_F(Records, EveryKindAppliesAndReverts)
{
    // The setup has, at top level, one wired into add's input 0 and a spare two; inside the
    // holder's sub-patch there is a knob node and a Light node.
    auto* holder = Make<OndrelPatchNode>("Patch");
    OndrelPatch& sub = holder->GetSubPatch();
    auto* one = Make<OneNode>("TestOne");
    auto* two = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd");
    auto* inner = dynamic_cast<OndrelKnobNode*>(sub.CreateNode("Knob", NewUUID()));
    ASSERT_NE(inner, nullptr);
    OndrelNode* lamp = sub.CreateNode("Light", NewUUID());
    ASSERT_NE(lamp, nullptr);
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    editor->Commit();
    UUID innerID = inner->GetID();
    // The knob is looked up by ID on every call because the InsertNode and RemoveNode cases
    // destroy and recreate it, so a stored pointer could dangle; innerID is captured by reference
    // so that reassigning it redirects live.
    auto live = [&] { return dynamic_cast<OndrelKnobNode*>(editor->FindNode(innerID)); };

    struct Case {
        const char* record; // the kind that undoes the edit
        std::function<void()> edit;
        std::function<std::string()> probe;
    };
    // Prints the connection pointer as text, so any rewiring changes the string and a null
    // connection prints differently.
    auto wire = [&] { return Format("%", static_cast<void*>(add->GetInputs()[0]->GetConnection())); };
    // The knob inside a sub-patch is an input of the Patch node: its records name that node.
    auto knob = [&] {
        OndrelKnob& k = live()->GetKnob();
        return Format("% % % %", k.GetStoredValue(), k.GetMin(), k.GetMax(), k.GetCC());
    };
    // Reports "gone" when the knob no longer exists, which the delete and create cases rely on.
    auto node = [&] {
        OndrelKnobNode* n = live();
        if (!n)
            return std::string("gone");
        return Format("% % % %", n->GetPosition(), n->GetControlRate(), n->GetExposedPosition(), n->GetName());
    };
    // Unexposing keeps the position, which means nothing then.
    auto exposed = [&] {
        // Used by both Expose and Unexpose cases; only the exposed state shows a position.
        return lamp->IsExposed() ? Format("exposed at %", lamp->GetExposedPosition()) : std::string("hidden");
    };
    // The cases run in order and share one model, so each starts from where the previous one's
    // redo left it. An edit's inverse is often the opposite kind: connecting a wired input undoes
    // by Connect, wiring an empty input by Disconnect, Expose by Unexpose, a delete by InsertNode
    // and a create by RemoveNode.
    const Case cases[] = {
        {"Connect", [&] { add->GetInputs()[0]->Connect(two->GetOutputs()[0], true); }, wire},
        {"Disconnect", [&] { add->GetInputs()[1]->Connect(two->GetOutputs()[0], true); },
         [&] { return Format("%", static_cast<void*>(add->GetInputs()[1]->GetConnection())); }},
        {"SetKnobValue", [&] { live()->GetKnob().SetValue(0.75f); }, knob},
        {"SetKnobMin", [&] { live()->GetKnob().SetMin(-1); }, knob},
        {"SetKnobMax", [&] { live()->GetKnob().SetMax(3); }, knob},
        {"SetKnobCC", [&] { live()->GetKnob().SetCC(12); }, knob},
        {"SetNodeState", [&] { live()->RecordState(); live()->GetKnob().SetValueNow(0.125f); }, knob},
        {"SetNodePosition", [&] { live()->SetPosition(Vec2(5, 6)); }, node},
        {"Unexpose", [&] { lamp->Expose(Vec2(0, 20)); }, exposed},
        {"SetExposedPosition", [&] { live()->SetExposedPosition(Vec2(7, 8)); }, node},
        {"Expose", [&] { lamp->Unexpose(); }, exposed},
        {"SetNodeSampleRate", [&] { live()->SetControlRate(1); }, node},
        {"SetKnobName", [&] { live()->SetName("gain"); }, node},
        {"InsertNode", [&] { live()->Delete(); }, node},
        {"RemoveNode", [&] { innerID = sub.CreateNode("Knob", NewUUID())->GetID(); }, node},
    };
    for (const Case& c : cases) {
        std::string before = c.probe();
        c.edit();
        // The current state is the one all links lead to, so after an edit it must itself link to
        // nothing.
        EXPECT_EQ(editor->GetStateManager().GetCurrentState()->link, nullptr);
        std::string after = c.probe();
        // An edit the probe cannot see would make the undo and redo checks pass trivially.
        EXPECT_NE(before, after) << c.record;
        editor->Commit();
        // The record that leads back is of the kind named.
        EXPECT_EQ(editor->GetUndoStack().GetStates()[editor->GetUndoStack().GetIndex() - 1]->undo->GetType(), c.record);
        UUID id = innerID;
        editor->Undo();
        if (std::string(c.record) == "RemoveNode")
            innerID = id; // the created node is gone; probing reports so
        // In the RemoveNode case, undoing deletes the knob created by the edit, so the probe must
        // read "gone".
        EXPECT_EQ(c.probe(), c.record == std::string("RemoveNode") ? "gone" : before) << c.record;
        editor->Redo();
        // Redo must reproduce exactly what the probe saw right after the edit.
        EXPECT_EQ(c.probe(), after) << c.record;
    }
}

TEST_F(Records, RecordsFromOutsideAreRefusedRatherThanStopTheProgram)
{
    auto* holder = Make<OndrelPatchNode>("Patch");
    auto* plain = holder->GetSubPatch().CreateNode("TestOne", NewUUID()); // nothing to expose
    auto* outer = Make<OneNode>("TestOne");
    auto* innerAdd = holder->GetSubPatch().CreateNode("TestAdd", NewUUID());
    editor->Commit();

    // plain has no exposable part, so Expose is refused.
    Expose(plain->GetID(), Vec2(1, 2)).Apply(editor.get());
    EXPECT_FALSE(plain->IsExposed());
    // outer is in the top patch and innerAdd in the sub-patch, so this wire between patches is
    // refused.
    Connect(outer->GetID(), 0, innerAdd->GetID(), 0).Apply(editor.get());
    EXPECT_EQ(innerAdd->GetInputs()[0]->GetConnection(), nullptr);
    // The record targets the Patch node, which is of another kind; the check is only that applying
    // it returns.
    SetInputName(holder->GetID(), "x").Apply(editor.get()); // a node of another kind

    // An index past the end of the list puts the node last.
    rapidjson::Document archive(rapidjson::kObjectType);
    UUID fresh = NewUUID();
    archive.AddMember("type", "TestOne", archive.GetAllocator());
    archive.AddMember("id", JsonText(fresh, archive.GetAllocator()), archive.GetAllocator());
    // The 1000 is well past the node count, and the node is placed at the end rather than refused.
    InsertNode(patch->GetID(), archive, 1000).Apply(editor.get());
    ASSERT_EQ(patch->GetNodes().back(), editor->FindNode(fresh));
    editor->Commit();

    // A record whose edit records twice while returning keeps one inverse.
    StateManager& history = editor->GetStateManager();
    // start is held so its identity can be compared after the round trip.
    StateManager::State start = history.GetCurrentState();
    // Transition stores the record as the way back without applying it; the Undo below applies it,
    // which moves outer one unit right and flips its rate.
    history.Transition(std::make_unique<TwoEdits>(outer->GetID()), "");
    editor->Commit();
    editor->Undo();
    // Even though the record made two recorded edits while returning, the history ends back at
    // start.
    EXPECT_EQ(history.GetCurrentState(), start);
    EXPECT_EQ(outer->GetPosition(), Vec2(1, 0));
    editor->Redo();
}

TEST_F(Records, AnOpenSubPatchThatUndoDestroysLeavesTheStack)
{
    editor->CreateNode("Patch", Vec2(256, 256));
    auto* holder = dynamic_cast<OndrelPatchNode*>(patch->GetNodes().back());
    ASSERT_NE(holder, nullptr);
    // Opening makes the holder's sub-patch the editor's current patch.
    holder->PerformMenuCommand("Open", editor.get());
    holder->GetSubPatch().CreateNode("TestOne", NewUUID());
    editor->Commit();
    // The first Undo removes only the inner node, so the sub-patch stays current.
    editor->Undo();
    EXPECT_EQ(editor->GetCurrentPatch(), &holder->GetSubPatch());
    // The holder was created by CreateNode and not by Make, so this second Undo has a step that
    // removes it.
    editor->Undo(); // removes the holder with its sub-patch
    EXPECT_EQ(editor->GetCurrentPatch(), patch);
    // With the sub-patch gone the editor is at the top, so there is no patch to leave.
    EXPECT_FALSE(editor->ExitPatch());
    editor->Redo();
    // Redo restores the holder, and Update then runs over the redone model; completing without a
    // crash is the check.
    editor->Update();
}
