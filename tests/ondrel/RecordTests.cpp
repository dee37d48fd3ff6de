// The model's undo records: their JSON form survives the factory, and applying them
// restores what the edit replaced.

#include "ModelFixture.h"
#include "ondrel/UndoFactory.h"
#include "ondrel/UndoRecords.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace ModelKinds;

namespace {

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
    document.SetObject();
    document.AddMember("type", JsonText(record.GetType(), document.GetAllocator()), document.GetAllocator());
    record.Archive(document, document.GetAllocator());
    return Write(document);
}

} // namespace

TEST(UndoRecords, JsonFormsSurviveTheFactory)
{
    UUID node = UUIDFromString("01234567-89ab-cdef-0123-456789abcdef");
    UUID other = UUIDFromString("fedcba98-7654-3210-fedc-ba9876543210");
    rapidjson::Document state;
    state.Parse(R"({"type": "TestAdd", "id": "01234567-89ab-cdef-0123-456789abcdef"})");
    std::string n = R"("01234567-89ab-cdef-0123-456789abcdef")";
    std::string o = R"("fedcba98-7654-3210-fedc-ba9876543210")";
    struct Case {
        std::unique_ptr<StateManager::Undo> record;
        std::string json;
    };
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
        std::unique_ptr<StateManager::Undo> read = UndoFactory::Instance().Make(JsonReader(written));
        ASSERT_NE(read, nullptr) << c.json;
        rapidjson::Document again;
        EXPECT_EQ(Archive(*read, again), c.json);
    }
    // Records from outside missing what they cannot do without are dropped.
    for (const char* bad : {R"({"type":"Connect","output":1,"input":2})",
                            R"({"type":"InsertNode","patch":)" "\"fedcba98-7654-3210-fedc-ba9876543210\"" R"(,"node":{"id":3}})",
                            R"({"type":"SetNodeState","node":"x"})"}) {
        rapidjson::Document document;
        document.Parse(bad);
        EXPECT_EQ(UndoFactory::Instance().Make(JsonReader(document)), nullptr) << bad;
    }
}

using Records = ModelFixture;

TEST_F(Records, NodeEditsApplyAndRevert)
{
    auto* node = Make<KnobNode>("TestKnob", Vec2(10, 10));
    editor->Commit();

    // A kind's archived setting: one SetNodeState step holding the whole archive.
    node->RecordState();
    node->knob.SetValueNow(0.9f);
    node->SetControlRate(1);
    node->SetPosition(Vec2(50, 60));
    editor->Commit();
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
    EXPECT_FALSE(node->IsExposed());

    // Records naming a node or port that is gone do nothing.
    UUID gone = NewUUID();
    Connect(gone, 0, node->GetID(), 1).Apply(editor.get());
    Disconnect(node->GetID(), 99).Apply(editor.get());
    SetKnobValue(node->GetID(), 1, 0.1f).Apply(editor.get()); // input 1 is no knob
    InsertNode(NewUUID(), rapidjson::Value(rapidjson::kObjectType), 0).Apply(editor.get());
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
