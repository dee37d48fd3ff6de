/*
 * Tests the undo stack and the record factory on the TestDocument from TestRecords. Each Act edits
 * one slot, which records the old value in the history, and then commits. The stack keeps a list
 * of history states with an index into it, and Undo or Redo returns the history to the
 * neighbouring entry, which puts back the slot values of that state. Save and Load carry the
 * history and the stack through JSON text. The factory tests build records from JSON objects by
 * their "type" name.
 */
#include "TestRecords.h"

#include "ondrel/UndoFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

using State = StateManager::State;

TEST(UndoStack, CommitAndStepRules)
{
    TestDocument doc;
    UndoStack& stack = doc.undoStack;
    // A fresh stack holds one entry, the starting state, at index 0, so there is nothing to undo
    // or redo.
    EXPECT_EQ(stack.GetStates().size(), 1u);
    EXPECT_FALSE(stack.Commit()); // an action that recorded nothing
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());

    EXPECT_TRUE(doc.Act(0, 1));
    EXPECT_TRUE(doc.Act(0, 2));
    // Entries are the starting state plus one for each committed Act, so two commits leave the
    // index at 2.
    EXPECT_EQ(stack.GetIndex(), 2u);

    // A drag that ends where it began commits nothing.
    State down = doc.history.GetCurrentState();
    doc.model.SetValue(1, 5);
    doc.history.ReturnToState(down, nullptr);
    // The current state is again the last entry's, so Commit adds nothing and returns false.
    EXPECT_FALSE(stack.Commit());

    // A drag of several steps is one entry.
    doc.model.SetValue(1, 5);
    doc.history.ReturnToState(down, nullptr);
    doc.model.SetValue(1, 6);
    doc.model.SetValue(2, 6);
    // Only the net change since the last entry counts: slot 1 ends at 6 and slot 2 at 6, and the
    // stack now has four entries at index 3.
    EXPECT_TRUE(stack.Commit());
    EXPECT_EQ(doc.model.values, (std::vector<int>{2, 6, 6}));
    stack.Undo(nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{2, 0, 0}));

    stack.Undo(nullptr);
    stack.Undo(nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(stack.CanUndo());
    stack.Undo(nullptr); // at the first entry: nothing
    EXPECT_EQ(stack.GetIndex(), 0u);

    stack.Redo(nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{1, 0, 0}));
    // Redo from index 0 moves to entry 1 and makes that entry's state the history's current one.
    EXPECT_EQ(doc.history.GetCurrentState(), stack.GetStates()[1]);
    EXPECT_TRUE(stack.CanRedo());

    // A new action after an undo replaces the redo entries, and their states die.
    std::weak_ptr<StateManager::StateData> abandoned = stack.GetStates()[3];
    EXPECT_TRUE(doc.Act(2, 9));
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.GetStates().size(), 3u);
    EXPECT_TRUE(abandoned.expired());
    stack.Redo(nullptr); // at the last entry: nothing
    EXPECT_EQ(doc.model.values, (std::vector<int>{1, 0, 9}));
    stack.Undo(nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{1, 0, 0}));
}

TEST(UndoStack, SurvivesSavingAndLoading)
{
    TestDocument doc;
    doc.Act(0, 1);
    doc.Act(1, 2);
    doc.Act(2, 3);
    doc.undoStack.Undo(nullptr);
    std::string text = doc.Save();

    TestDocument loaded;
    // Save archives the history and the stack but not the slot values, so the slots are copied to
    // match the saved current state, {1, 2, 0} at index 2.
    loaded.model.values = doc.model.values;
    std::vector<State> states = loaded.Load(text);
    ASSERT_EQ(loaded.undoStack.GetStates().size(), 4u);
    EXPECT_EQ(loaded.undoStack.GetIndex(), 2u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.undoStack.GetStates()[i]->id, doc.undoStack.GetStates()[i]->id) << i;
    // Once the states Load returned are released, the stack's entries must keep them alive for the
    // Redo and Undo calls below.
    states.clear(); // the stack now keeps them

    loaded.undoStack.Redo(nullptr);
    EXPECT_EQ(loaded.model.values, (std::vector<int>{1, 2, 3}));
    loaded.undoStack.Undo(nullptr);
    loaded.undoStack.Undo(nullptr);
    loaded.undoStack.Undo(nullptr);
    EXPECT_EQ(loaded.model.values, (std::vector<int>{0, 0, 0}));
}

TEST(UndoStack, MalformedStacksFallBackToTheCurrentState)
{
    // Fixed ids let the stack texts below name states of the same history.
    const std::string a = "00000000-0000-4000-8000-00000000000a";
    const std::string c = "00000000-0000-4000-8000-00000000000c";
    const std::string loose = "00000000-0000-4000-8000-00000000000f";
    const std::string history = R"("history": {"states": [
        {"id": ")" + a + R"(", "parent": ")" + c + R"(", "undo": {"type": "SetTestValue", "slot": 0, "value": 1}},
        {"id": ")" + loose + R"(", "undo": {"type": "SetTestValue", "slot": 0, "value": 7}},
        {"id": ")" + c + R"("}], "current": ")" + c + R"("})";
    // The shared history has the current state c, a state a whose parent is c, and a state with no
    // parent. Every case here must fall back to a one-entry stack holding the current state.
    struct Case { const char* name; std::string stack; } cases[] = {
        {"no stack", R"("undoStack": {"current": 0})"},
        {"empty stack", R"("undoStack": {"stack": [], "current": 0})"},
        {"no index", R"("undoStack": {"stack": [")" + a + R"("]})"},
        {"negative index", R"("undoStack": {"stack": [")" + a + R"("], "current": -1})"},
        {"index past the end", R"("undoStack": {"stack": [")" + a + R"("], "current": 1})"},
        {"index of another type", R"("undoStack": {"stack": [")" + a + R"("], "current": "0"})"},
        {"unknown state", R"("undoStack": {"stack": [")" + a + R"(", "00000000-0000-4000-8000-000000000099"], "current": 0})"},
        {"unparsable id", R"("undoStack": {"stack": [")" + a + R"(", 5], "current": 0})"},
        {"state outside the history", R"("undoStack": {"stack": [")" + loose + R"(", ")" + c + R"("], "current": 1})"},
        {"not an object", R"("undoStack": [1, 2])"},
    };
    for (const Case& test : cases) {
        TestDocument doc;
        std::vector<State> states = doc.Load("{" + history + ", " + test.stack + "}");
        ASSERT_EQ(doc.undoStack.GetStates().size(), 1u) << test.name;
        EXPECT_EQ(doc.undoStack.GetStates()[0], doc.history.GetCurrentState()) << test.name;
        EXPECT_EQ(doc.undoStack.GetIndex(), 0u) << test.name;
        // With one entry at index 0, Undo and Redo have no neighbour to move to, so all the slots
        // stay 0.
        doc.undoStack.Undo(nullptr);
        doc.undoStack.Redo(nullptr);
        EXPECT_EQ(doc.model.values, (std::vector<int>{0, 0, 0})) << test.name;
    }

    // The same history with a sound stack undoes into the loaded state a.
    TestDocument doc;
    doc.model.values[0] = 1;
    doc.Load("{" + history + R"(, "undoStack": {"stack": [")" + a + R"(", ")" + c + R"("], "current": 1}})");
    ASSERT_EQ(doc.undoStack.GetStates().size(), 2u);
    // Moving from entry 1 (c) to entry 0 makes a the history's current state, and slot 0 holds 1.
    doc.undoStack.Undo(nullptr);
    EXPECT_EQ(doc.model.values[0], 1);
    EXPECT_EQ(UUIDToString(doc.history.GetCurrentState()->id), a);
}

TEST(UndoFactory, RegisteredKindsArePresent)
{
    // TestMarker counts here even though no record of that kind is ever made.
    std::vector<std::string> names = UndoFactory::Instance().GetTypeNames();
    for (const char* name : {"SetTestValue", "TestMarker"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(UndoFactory, RefusesUnknownAndMalformedRecords)
{
    // Every text parses as JSON, but Make must return null for each one. The cases cover an
    // unknown name, a name in the wrong case, a missing or non-string type, a missing slot, a
    // negative slot, a fractional value, and input that is not an object.
    const char* cases[] = {
        R"({"type": "NoSuchKind", "slot": 0})",
        R"({"type": "setTestValue", "slot": 0})", // names match exactly
        R"({"slot": 0})",
        R"({"type": 3, "slot": 0})",
        R"({"type": "SetTestValue"})",
        R"({"type": "SetTestValue", "slot": -1})",
        R"({"type": "SetTestValue", "slot": 0, "value": 0.5})",
        R"("SetTestValue")",
        R"(null)",
    };
    for (const char* text : cases) {
        rapidjson::Document document;
        document.Parse(text);
        ASSERT_FALSE(document.HasParseError()) << text;
        EXPECT_EQ(UndoFactory::Instance().Make(document), nullptr) << text;
    }
    rapidjson::Document document;
    // "value" is missing but the record is still made, because SetTestValue's reader falls back to
    // 0 for it.
    document.Parse(R"({"type": "SetTestValue", "slot": 2})");
    std::unique_ptr<StateManager::Undo> record = UndoFactory::Instance().Make(document);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetType(), "SetTestValue");
}

namespace {

// A record kind whose type name carries N, so two registrations under one name can be told apart
// by what Make builds.
template <int N>
class Numbered : public StateManager::Undo {
public:
    explicit Numbered(JsonReader&) {}
    void Apply(OndrelEditor*) override {}
    std::string GetType() const override { return "Numbered" + std::to_string(N); }
    void Archive(rapidjson::Value&, JsonAllocator&) const override {}
};

} // namespace

TEST(UndoFactory, TheLaterRegistrationOfANameWins)
{
    // Static, as registrations are: the factory keeps pointers to them.
    static UndoRegistration<Numbered<1>> first("RegisteredTwice");
    // The two statics are constructed in order, so the second registration is the later one, and
    // Make must build Numbered<2>.
    static UndoRegistration<Numbered<2>> second("RegisteredTwice");
    rapidjson::Document document;
    document.Parse(R"({"type": "RegisteredTwice"})");
    std::unique_ptr<StateManager::Undo> record = UndoFactory::Instance().Make(document);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetType(), "Numbered2");
}
