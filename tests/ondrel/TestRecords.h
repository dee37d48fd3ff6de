#pragma once

// A tiny model for the history tests: numbered integer slots whose one edit
// records its inverse, as the patch model's edits do.

#include "ondrel/StateManager.h"

#include <vector>

struct TestModel {
    StateManager* history = nullptr;
    std::vector<int> values;

    // Records the old value, then sets the new one; a slot that does not exist is left alone.
    void SetValue(size_t slot, int value);
};

// The model the test records apply to (the editor argument is not used).
extern TestModel* testModel;

class SetTestValue : public StateManager::Undo {
public:
    SetTestValue(size_t slot, int value) : _slot(slot), _value(value) {}
    explicit SetTestValue(JsonReader& in);

    void Apply(OndrelEditor* editor) override;
    std::string GetType() const override { return "SetTestValue"; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const override;

private:
    size_t _slot;
    int _value;
};

#include "ondrel/UndoStack.h"

#include <rapidjson/document.h>

#include <string>

// A document of the test model: history, undo stack and slots, as the editor holds them.
struct TestDocument {
    StateManager history;
    UndoStack undoStack{history};
    TestModel model;

    explicit TestDocument(size_t slots = 3)
    {
        model.history = &history;
        model.values.assign(slots, 0);
        testModel = &model;
    }
    ~TestDocument() { testModel = nullptr; }

    // One user action: the edit, then the commit the editor makes after it.
    bool Act(size_t slot, int value)
    {
        model.SetValue(slot, value);
        return undoStack.Commit();
    }

    // {"history": ..., "undoStack": ...} as JSON text.
    std::string Save() const;

    // Reads a saved text the way the document loader does; returns the restored states.
    std::vector<StateManager::State> Load(const std::string& text);
};
