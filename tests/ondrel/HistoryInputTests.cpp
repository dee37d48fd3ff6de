#include "TestRecords.h"

#include <gtest/gtest.h>

#include <random>

using State = StateManager::State;

namespace {

// A saved document with branches, a drag and an undone step.
std::string SavedDocument()
{
    TestDocument doc;
    doc.Act(0, 1);
    doc.Act(1, 2);
    doc.undoStack.Undo(nullptr);
    doc.Act(2, 3);
    State down = doc.history.GetCurrentState();
    for (int i = 0; i < 3; ++i) {
        doc.history.ReturnToState(down, nullptr);
        doc.model.SetValue(0, 10 + i);
        doc.model.SetValue(1, 20 + i);
    }
    doc.undoStack.Commit();
    doc.Act(1, 4);
    doc.undoStack.Undo(nullptr);
    return doc.Save();
}

// Damages the text the ways a broken or hostile document might: ids moved to
// other places (cycles, orphans, unknown parents), bytes and numbers changed,
// text cut short.
std::string Damaged(const std::string& text, std::mt19937& random)
{
    std::vector<size_t> ids; // where a quoted 36-character id starts
    for (size_t at = 0; at + 38 <= text.size(); ++at)
        if (text[at] == '"' && text[at + 37] == '"' && TryParseUUID(text.substr(at + 1, 36)))
            ids.push_back(at + 1);
    std::string damaged = text;
    for (int n = int(random() % 3); n > 0; --n)
        damaged.replace(ids[random() % ids.size()], 36, text.substr(ids[random() % ids.size()], 36));
    if (random() % 2)
        damaged[random() % damaged.size()] = "0a-\":,{}[]9 "[random() % 12];
    if (random() % 2) {
        static const char* words[] = {"-1", "99", "0.5", "\"x\"", "null", "[]", "{}", "4294967296"};
        size_t at = damaged.find_first_of("0123456789", random() % damaged.size());
        if (at != std::string::npos)
            damaged.replace(at, 1, words[random() % 8]);
    }
    if (random() % 4 == 0)
        damaged.resize(random() % damaged.size());
    return damaged;
}

} // namespace

// Whatever a document holds, loading keeps the stack's invariants, and walking the
// whole stack back and forth applies only records that fit and never loops.
TEST(HistoryInput, DamagedDocumentsLoadSafely)
{
    const std::string saved = SavedDocument();
    std::mt19937 random(1234);
    int restoredStacks = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = Damaged(saved, random);
        TestDocument doc;
        std::vector<State> states = doc.Load(text);
        const UndoStack& stack = doc.undoStack;
        ASSERT_FALSE(stack.GetStates().empty()) << text;
        ASSERT_LT(stack.GetIndex(), stack.GetStates().size()) << text;
        std::vector<bool> connected = doc.history.AreConnected(stack.GetStates());
        ASSERT_EQ(std::count(connected.begin(), connected.end(), false), 0) << text;
        restoredStacks += stack.GetStates().size() > 1;
        states.clear();

        testing::internal::CaptureStdout();
        while (stack.CanUndo())
            doc.undoStack.Undo(nullptr);
        while (stack.CanRedo())
            doc.undoStack.Redo(nullptr);
        testing::internal::GetCapturedStdout();
        doc.Save();
    }
    EXPECT_GT(restoredStacks, 100); // the damage is not so heavy that nothing loads
}
