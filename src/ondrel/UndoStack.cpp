/*
 * Keeps a vector of history states and a position in it, on top of the StateManager it is given.
 * Commit appends the manager's current state after the position. Undo and Redo ask the manager to
 * return to a neighbouring entry and move the position only when that succeeds. Archive stores the
 * entries as ids, and UnArchive rebuilds them through the manager, falling back to Reset on any
 * input it cannot use.
 */
#include "UndoStack.h"

#include <algorithm>

UndoStack::UndoStack(StateManager& manager)
    : _manager(&manager)
{
    Reset();
}

void UndoStack::Reset()
{
    // A single entry holding the present state keeps the stack non-empty, so index 0 is always
    // valid.
    _stack.assign(1, _manager->GetCurrentState());
    _index = 0;
}

bool UndoStack::Commit()
{
    const StateManager::State& current = _manager->GetCurrentState();
    if (current == _stack[_index])
        return false;
    // With entries [A,B,C] and _index 1 (at B), committing D resizes to 2, which drops C, then
    // appends D: [A,B,D] with _index 2.
    _stack.resize(++_index);
    _stack.push_back(current);
    return true;
}

void UndoStack::_MoveTo(size_t index, OndrelEditor* editor)
{
    // An entry the history cannot reach (held across a reset of the history alone)
    // keeps the position where the model is.
    if (_manager->ReturnToState(_stack[index], editor))
        _index = index;
}

void UndoStack::Undo(OndrelEditor* editor)
{
    if (CanUndo())
        _MoveTo(_index - 1, editor);
}

void UndoStack::Redo(OndrelEditor* editor)
{
    if (CanRedo())
        _MoveTo(_index + 1, editor);
}

void UndoStack::Archive(rapidjson::Value& object, JsonAllocator& allocator) const
{
    rapidjson::Value ids(rapidjson::kArrayType);
    // Entries are written oldest first; the index is stored alongside so the same position can be
    // restored.
    for (const StateManager::State& state : _stack)
        ids.PushBack(JsonText(state->id, allocator), allocator);
    object.SetObject();
    object.AddMember("stack", ids, allocator);
    object.AddMember("current", int32_t(_index), allocator);
}

void UndoStack::UnArchive(const JsonReader& object)
{
    JsonReader ids = object.Member("stack");
    std::optional<int32_t> index = object.Member("current").As<int32_t>();
    // The index is checked against the stack before anything is looked up, so a bad index never
    // reaches the vector.
    if (ids.Size() == 0 || !index || *index < 0 || size_t(*index) >= ids.Size()) {
        Reset();
        return;
    }
    std::vector<StateManager::State> states;
    for (JsonReader id : ids) {
        std::optional<UUID> parsed = id.As<UUID>();
        StateManager::State state = parsed ? _manager->FindState(*parsed) : nullptr;
        if (!state) {
            Reset();
            return;
        }
        states.push_back(std::move(state));
    }
    // Any entry the manager reports as false rejects the whole stack rather than a part of it.
    std::vector<bool> connected = _manager->AreConnected(states);
    if (std::find(connected.begin(), connected.end(), false) != connected.end()) {
        Reset();
        return;
    }
    // The stack is replaced only after every check has passed, so a failure leaves the reset stack
    // and never a half-read one.
    _stack = std::move(states);
    _index = size_t(*index);
}
