#pragma once

// The linear undo list of one document: states of the history tree at the ends
// of user actions, with the position of the present among them. Everything one
// action records lies between two neighbouring entries and is undone as one step.

#include "ondrel/StateManager.h"

#include <vector>

class UndoStack {
public:
    explicit UndoStack(StateManager& manager);

    // After every user action: a new entry when the history moved. Drops the redo entries.
    bool Commit();

    // One entry back or forward, returning the history there; nothing at either end.
    void Undo(OndrelEditor* editor);
    void Redo(OndrelEditor* editor);
    bool CanUndo() const { return _index > 0; }
    bool CanRedo() const { return _index + 1 < _stack.size(); }

    // One entry, the current state.
    void Reset();

    const std::vector<StateManager::State>& GetStates() const { return _stack; }
    size_t GetIndex() const { return _index; }

    // The "undoStack" object: "stack" (the entries' ids, oldest first) and "current" (the index).
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) const;

    // Reads the object after the history was restored. Input from outside: a stack that
    // is missing or empty, an index outside it, or an entry that names no state of the
    // current history gives the reset stack.
    void UnArchive(const JsonReader& object);

private:
    void _MoveTo(size_t index, OndrelEditor* editor);

    StateManager* _manager;
    std::vector<StateManager::State> _stack; // never empty
    size_t _index = 0;                       // always inside _stack
};
