/*
 * Tests the history: a StateManager keeps a tree of states whose links all lead toward the current
 * one, and each non-current state's record, applied to the model as its link has it, brings the
 * model to that state. ReturnToState walks from a target up to the current state, applies the
 * records in order, and reverses the links it passed, so the target becomes the new root and the
 * states passed gain records leading back. TestDocument (from TestRecords.h) supplies integer
 * slots edited through SetValue, which records SetTestValue. The tests also cover recording off,
 * failing records, Reset, very long chains, and saving and loading, including malformed archives.
 */
#include "TestRecords.h"

#include "ondrel/UndoFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using State = StateManager::State;

namespace {

// Uses gtest's internal capture to return everything the action printed to stdout, which is how
// the history reports failures.
std::string Printed(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Gives "" for states without a record, such as the current state.
std::string TypeOf(const State& state) { return state->undo ? state->undo->GetType() : ""; }

} // namespace

TEST(StateManager, StartsWithOneStartState)
{
    StateManager history;
    const State& start = history.GetCurrentState();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "Start state");
    EXPECT_EQ(start->link, nullptr);
    EXPECT_EQ(start->undo, nullptr);
    // FindState looks the state up by id in the manager's registry of states.
    EXPECT_EQ(history.FindState(start->id), start);
    EXPECT_TRUE(history.recording);
}

TEST(StateManager, TransitionsAndReturnsBothWays)
{
    TestDocument doc;
    State start = doc.history.GetCurrentState();
    doc.model.SetValue(0, 5);
    State afterFirst = doc.history.GetCurrentState();
    doc.model.SetValue(1, 7);
    State afterSecond = doc.history.GetCurrentState();

    EXPECT_EQ(afterSecond->name, "Set test value");
    EXPECT_EQ(start->link, afterFirst);
    EXPECT_EQ(afterFirst->link, afterSecond);
    // start's record, applied to the model as afterFirst has it, restores start.
    EXPECT_EQ(TypeOf(start), "SetTestValue");
    EXPECT_EQ(afterSecond->link, nullptr);

    // A successful return prints nothing; both slots go back to 0.
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(doc.history.ReturnToState(start, nullptr)); }), "");
    EXPECT_EQ(doc.model.values, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(doc.history.GetCurrentState(), start);
    // The states passed now lead back to where the walk began, each with a record.
    EXPECT_EQ(afterSecond->link, afterFirst);
    EXPECT_EQ(afterFirst->link, start);
    EXPECT_EQ(start->link, nullptr);
    EXPECT_EQ(TypeOf(afterSecond), "SetTestValue");
    EXPECT_EQ(TypeOf(afterFirst), "SetTestValue");

    EXPECT_TRUE(doc.history.ReturnToState(afterSecond, nullptr));
    EXPECT_EQ(doc.model.values, (std::vector<int>{5, 7, 0}));
    // Going forward reverses the links again, and start once more carries the record back from
    // afterFirst.
    EXPECT_EQ(start->link, afterFirst);
    EXPECT_EQ(TypeOf(start), "SetTestValue");

    // Returning to the current state applies nothing and changes nothing.
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(doc.history.ReturnToState(afterSecond, nullptr)); }), "");
    EXPECT_EQ(doc.model.values, (std::vector<int>{5, 7, 0}));
    EXPECT_EQ(afterSecond->link, nullptr);
}

TEST(StateManager, ReturnsAcrossBranches)
{
    TestDocument doc;
    State start = doc.history.GetCurrentState();
    doc.model.SetValue(0, 1);
    doc.model.SetValue(0, 2);
    State branchA = doc.history.GetCurrentState();
    // Editing after this return starts a second branch from start, while the first stays alive
    // because branchA holds it.
    doc.history.ReturnToState(start, nullptr);
    doc.model.SetValue(1, 3);
    State branchB = doc.history.GetCurrentState();
    EXPECT_EQ(doc.model.values, (std::vector<int>{0, 3, 0}));

    // The walk goes through start: slot 1 is reverted, then the two slot 0 edits are replayed,
    // giving {2, 0, 0}.
    doc.history.ReturnToState(branchA, nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{2, 0, 0}));
    doc.history.ReturnToState(branchB, nullptr);
    EXPECT_EQ(doc.model.values, (std::vector<int>{0, 3, 0}));
}

TEST(StateManager, RecordingOffDropsTheRecord)
{
    TestDocument doc;
    State start = doc.history.GetCurrentState();
    {
        // NoRecording is a scoped guard: while it lives, edits change the model but make no
        // transition or record, and recording is on again once it is destroyed.
        StateManager::NoRecording off(doc.history);
        doc.model.SetValue(0, 4);
        EXPECT_FALSE(doc.history.recording);
    }
    EXPECT_TRUE(doc.history.recording);
    EXPECT_EQ(doc.history.GetCurrentState(), start);
    EXPECT_EQ(start->undo, nullptr);
    EXPECT_EQ(doc.model.values[0], 4);
}

TEST(StateManager, ARecordThatChangesNothingIsReportedAndPassed)
{
    TestDocument doc;
    State start = doc.history.GetCurrentState();
    // Slot 99 does not exist, so this record fails when it is applied.
    doc.history.Transition(std::make_unique<SetTestValue>(99, 1), ""); // a slot that does not exist
    doc.model.SetValue(0, 6);
    // The failure is printed, but the walk continues: the return still reports success, reaches
    // start, and restores slot 0 through the later record.
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(doc.history.ReturnToState(start, nullptr)); }), "Failed to apply undo.\n");
    EXPECT_EQ(doc.history.GetCurrentState(), start);
    EXPECT_EQ(doc.model.values[0], 0);
}

TEST(StateManager, StateHeldAcrossAResetIsRefused)
{
    TestDocument doc;
    doc.model.SetValue(0, 1);
    // A state held outside the history, as a drag holds its start.
    State held = doc.history.GetCurrentState(); // as a drag holds its start
    doc.model.SetValue(0, 2);
    State old = doc.history.GetCurrentState();
    // Reset forgets earlier states but leaves the model as it is, so slot 0 stays 2.
    doc.history.Reset();
    doc.model.SetValue(1, 9);
    State current = doc.history.GetCurrentState();

    // A state from before the Reset is refused with a warning, and nothing is applied, so {2, 9,
    // 0} and the current state remain.
    std::string printed = Printed([&] { EXPECT_FALSE(doc.history.ReturnToState(held, nullptr)); });
    EXPECT_NE(printed.find("Warning: history state"), std::string::npos) << printed;
    EXPECT_EQ(doc.model.values, (std::vector<int>{2, 9, 0}));
    EXPECT_EQ(doc.history.GetCurrentState(), current);
    EXPECT_FALSE(doc.history.ReturnToState(old, nullptr));
    // The held state is no longer in the registry, even though a pointer to it is still alive.
    EXPECT_EQ(doc.history.FindState(held->id), nullptr);
}

TEST(StateManager, LongChainsDieInOneLoopAndTheRegistryStaysBounded)
{
    {
        TestDocument doc(1);
        State start = doc.history.GetCurrentState();
        // The weak pointer watches whether the start state, and with it the whole chain, is
        // destroyed.
        std::weak_ptr<StateManager::StateData> first = start;
        for (int i = 0; i < 200000; ++i)
            doc.model.SetValue(0, i);
        // Held from the start, the chain lives; letting go destroys 199999 states,
        // which destruction one inside the other would not survive on the stack.
        doc.undoStack.Reset(); // its one entry held the start too
        start.reset();
        // first expires only if all 199999 states were destroyed without overflowing the stack.
        EXPECT_TRUE(first.expired());
        EXPECT_EQ(doc.history.GetCurrentState()->link, nullptr);
    }

    // A drag returns to its start before each step; each step's state dies at once.
    TestDocument doc(1);
    State down = doc.history.GetCurrentState();
    // Each return makes down the root again, so the state the previous step made has no owner left
    // and is destroyed.
    for (int i = 0; i < 10000; ++i) {
        doc.history.ReturnToState(down, nullptr);
        doc.model.SetValue(0, i);
    }
    // The registry must not grow with the 10000 steps; at most 128 entries are allowed.
    EXPECT_LE(doc.history.GetRegistrySize(), 128u);
    // down is still held here, so it is still found.
    EXPECT_EQ(doc.history.FindState(down->id), down);
}

TEST(StateManager, ArchiveRoundTrip)
{
    TestDocument doc;
    State start = doc.history.GetCurrentState();
    doc.Act(0, 1);
    doc.Act(1, 2);
    doc.undoStack.Undo(nullptr);
    // After the Undo, this edit branches off and the undone second state is released.
    doc.Act(2, 3); // a branch; the undone state dies with its stack entry
    std::string text = doc.Save();

    struct Shape { std::string parent, type; };
    // Maps each state's id to its link's id and record type, plus a "current" entry, so two
    // histories compare by structure and not by pointer.
    auto shapeOf = [](const StateManager& history, const std::vector<State>& states) {
        std::map<std::string, Shape> shape;
        for (const State& s : states)
            shape[UUIDToString(s->id)] = {s->link ? UUIDToString(s->link->id) : "", TypeOf(s)};
        shape["current"] = {UUIDToString(history.GetCurrentState()->id), ""};
        return shape;
    };
    // Collects every state reachable from the stack entries along links, which are the states the
    // archive should hold; states reached twice collapse in the map.
    std::vector<State> before;
    for (const State& s : doc.undoStack.GetStates())
        for (State t = s; t; t = t->link)
            before.push_back(t);
    auto expected = shapeOf(doc.history, before);

    TestDocument loaded;
    std::vector<State> states = loaded.Load(text);
    // Three states survive: start, the first edit's state and the branch's state.
    EXPECT_EQ(states.size(), 3u);
    auto actual = shapeOf(loaded.history, states);
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, shape] : expected) {
        ASSERT_TRUE(actual.count(id)) << id;
        EXPECT_EQ(actual[id].parent, shape.parent) << id;
        EXPECT_EQ(actual[id].type, shape.type) << id;
    }
    // Names are not archived, so loaded states have empty names.
    for (const State& s : states)
        EXPECT_EQ(s->name, "");
    // Ids are kept, so the original start is found by its id.
    EXPECT_TRUE(loaded.history.FindState(start->id));
}

TEST(StateManager, MalformedHistoriesStartAfresh)
{
    // In order: the history is not an object, "states" is not an array, there is no "current",
    // "current" is a number, "current" is not a UUID, and "current" names no loaded state.
    const char* cases[] = {
        R"({"history": 5})",
        R"({"history": {"states": {}, "current": "00000000-0000-4000-8000-000000000001"}})",
        R"({"history": {"states": [{"id": "00000000-0000-4000-8000-000000000001"}]}})",
        R"({"history": {"states": [{"id": "00000000-0000-4000-8000-000000000001"}], "current": 7}})",
        R"({"history": {"states": [{"id": "00000000-0000-4000-8000-000000000001"}], "current": "nope"}})",
        R"({"history": {"states": [{"id": "00000000-0000-4000-8000-000000000001"}],
                        "current": "00000000-0000-4000-8000-000000000002"}})",
    };
    for (const char* text : cases) {
        TestDocument doc;
        std::vector<State> states = doc.Load(text);
        // Each case falls back to one fresh start state, as a new manager has.
        ASSERT_EQ(states.size(), 1u) << text;
        EXPECT_EQ(states[0], doc.history.GetCurrentState()) << text;
        EXPECT_EQ(states[0]->name, "Start state") << text;
    }
}

TEST(StateManager, MalformedElementsAndRecordsAreSkipped)
{
    TestDocument doc;
    // The number, the element without an id and the one with a bad id are skipped. a (unknown
    // kind), b (SetTestValue without "slot") and c (a "undo" that is a string) are kept without
    // records, and d keeps its record.
    std::vector<State> states = doc.Load(R"({"history": {"states": [
        7,
        {"parent": "00000000-0000-4000-8000-00000000000c"},
        {"id": "not an id"},
        {"id": "00000000-0000-4000-8000-00000000000a", "parent": "00000000-0000-4000-8000-00000000000c",
         "undo": {"type": "NoSuchKind"}},
        {"id": "00000000-0000-4000-8000-00000000000b", "parent": "00000000-0000-4000-8000-00000000000c",
         "undo": {"type": "SetTestValue", "value": 1}},
        {"id": "00000000-0000-4000-8000-00000000000d", "parent": 12,
         "undo": {"type": "SetTestValue", "slot": 1, "value": 4}},
        {"id": "00000000-0000-4000-8000-00000000000c", "undo": "SetTestValue"}
    ], "current": "00000000-0000-4000-8000-00000000000c"}})");
    ASSERT_EQ(states.size(), 4u);
    for (const State& s : states)
        EXPECT_EQ(s->undo == nullptr, UUIDToString(s->id).back() != 'd') << s->id;
    // a and b name c as their parent, and c is the current state.
    EXPECT_EQ(states[0]->link, doc.history.GetCurrentState());
    EXPECT_EQ(states[1]->link, doc.history.GetCurrentState());
    EXPECT_EQ(states[2]->link, nullptr); // "parent" of another type
}

TEST(StateManager, BrokenHistoriesAreCutLooseAndRefused)
{
    // a and b link to each other; o has no parent; x names a parent never loaded; y hangs from the cycle.
    TestDocument doc;
    std::vector<State> states = doc.Load(R"({"history": {"states": [
        {"id": "00000000-0000-4000-8000-00000000000a", "parent": "00000000-0000-4000-8000-00000000000b",
         "undo": {"type": "SetTestValue", "slot": 0, "value": 1}},
        {"id": "00000000-0000-4000-8000-00000000000b", "parent": "00000000-0000-4000-8000-00000000000a",
         "undo": {"type": "SetTestValue", "slot": 0, "value": 2}},
        {"id": "00000000-0000-4000-8000-00000000000f", "parent": "00000000-0000-4000-8000-00000000000a",
         "undo": {"type": "SetTestValue", "slot": 0, "value": 5}},
        {"id": "00000000-0000-4000-8000-000000000000", "undo": {"type": "SetTestValue", "slot": 0, "value": 3}},
        {"id": "00000000-0000-4000-8000-0000000000ee", "parent": "00000000-0000-4000-8000-000000000099",
         "undo": {"type": "SetTestValue", "slot": 0, "value": 4}},
        {"id": "00000000-0000-4000-8000-00000000000c", "parent": "00000000-0000-4000-8000-00000000000a"}
    ], "current": "00000000-0000-4000-8000-00000000000c"}})");
    ASSERT_EQ(states.size(), 6u);
    // The first five are a, b, f, 0 and ee in file order: the cycle, the state hanging from it,
    // the state with no parent and the state whose parent was never loaded. Each is cut loose, and
    // returning to any of them is refused.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(states[i]->link, nullptr) << states[i]->id;
        EXPECT_FALSE(doc.history.ReturnToState(states[i], nullptr)) << states[i]->id;
    }
    EXPECT_EQ(doc.history.GetCurrentState(), states[5]);
    // c's parent a was cut loose, so c, as the current state, links to nothing.
    EXPECT_EQ(states[5]->link, nullptr); // the current state links to nothing
    // Nothing was applied during loading or the refused returns.
    EXPECT_EQ(doc.model.values, (std::vector<int>{0, 0, 0}));

    // The current state still takes edits and returns.
    doc.model.SetValue(0, 8);
    EXPECT_TRUE(doc.history.ReturnToState(states[5], nullptr));
    EXPECT_EQ(doc.model.values[0], 0);
}
