#include "TestRecords.h"

#include "ondrel/UndoFactory.h"

TestModel* testModel = nullptr;

void TestModel::SetValue(size_t slot, int value)
{
    if (slot >= values.size())
        return;
    history->Transition(std::make_unique<SetTestValue>(slot, values[slot]), "Set test value");
    values[slot] = value;
}

SetTestValue::SetTestValue(JsonReader& in)
    : _slot(size_t(in.Read<uint64_t>("slot")))
    , _value(in.Read<int32_t>("value", 0))
{
}

void SetTestValue::Apply(OndrelEditor*) { testModel->SetValue(_slot, _value); }

void SetTestValue::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    object.AddMember("slot", uint64_t(_slot), allocator);
    object.AddMember("value", _value, allocator);
}

// A kind that is registered and never made, to show that every registration of an
// object library survives linking.
class TestMarker : public StateManager::Undo {
public:
    explicit TestMarker(JsonReader&) {}
    void Apply(OndrelEditor*) override {}
    std::string GetType() const override { return "TestMarker"; }
    void Archive(rapidjson::Value&, JsonAllocator&) const override {}
};

static UndoRegistration<SetTestValue> setTestValueRegistration("SetTestValue");
static UndoRegistration<TestMarker> testMarkerRegistration("TestMarker");

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

std::string TestDocument::Save() const
{
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Value value;
    history.Archive(value, document.GetAllocator());
    document.AddMember("history", value, document.GetAllocator());
    undoStack.Archive(value, document.GetAllocator());
    document.AddMember("undoStack", value, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

std::vector<StateManager::State> TestDocument::Load(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    history.Reset();
    undoStack.Reset();
    StateManager::NoRecording loading(history);
    JsonReader in = document.HasParseError() ? JsonReader() : JsonReader(document);
    std::vector<StateManager::State> states;
    if (in.Has("history"))
        states = history.UnArchive(in.Member("history"));
    // Read even when absent: the stack made before the history was restored holds a
    // state of the old history, and the reader's fallback resets it to the new one.
    undoStack.UnArchive(in.Member("undoStack"));
    return states;
}
