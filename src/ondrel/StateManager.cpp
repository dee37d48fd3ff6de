#include "StateManager.h"

#include "ondrel/UndoFactory.h"
#include "util/Assert.h"
#include "util/Warnings.h"

#include <algorithm>

// Dying states are queued and destroyed one at a time by the outermost call, so
// releasing the head of a chain of any length never recurses through the chain.
class StateManager::_DeleteQueue {
public:
    void Delete(StateData* state)
    {
        _pending.push_back(state);
        if (_draining)
            return;
        _draining = true;
        while (!_pending.empty()) {
            StateData* next = _pending.back();
            _pending.pop_back();
            delete next; // releasing its link may queue more
        }
        _draining = false;
    }

private:
    std::vector<StateData*> _pending;
    bool _draining = false;
};

StateManager::StateManager()
    : _deleteQueue(std::make_shared<_DeleteQueue>())
{
    _Restart();
}

StateManager::State StateManager::MakeState(const UUID& id)
{
    std::shared_ptr<_DeleteQueue> queue = _deleteQueue;
    return State(new StateData{id, nullptr, nullptr, {}}, [queue](StateData* state) { queue->Delete(state); });
}

void StateManager::_Register(const State& state)
{
    _statesByID[state->id] = state;
    // Dead states leave expired entries behind (every step of a drag makes one);
    // sweeping whenever the map has doubled keeps it within twice the live states.
    if (_statesByID.size() > _pruneAt) {
        std::erase_if(_statesByID, [](const auto& entry) { return entry.second.expired(); });
        _pruneAt = std::max<size_t>(64, 2 * _statesByID.size());
    }
}

void StateManager::_Restart()
{
    _current = MakeState(NewUUID());
    _Register(_current);
    _current->name = "Start state";
}

void StateManager::Reset()
{
    _statesByID.clear();
    _pruneAt = 0;
    _Restart();
}

void StateManager::Transition(std::unique_ptr<Undo> record, std::string name)
{
    if (!recording)
        return;
    if (_returning) {
        // One applied record makes one inverse. A second (a record from outside that
        // reached more than one edit) has no place on the path: refuse it.
        if (_current->undo) {
            Warn("Warning: a second undo record while returning was dropped");
            return;
        }
        _current->undo = std::move(record);
        return;
    }
    State next = MakeState(NewUUID());
    next->name = std::move(name);
    _Register(next);
    _current->link = next;
    _current->undo = std::move(record);
    _current = std::move(next);
}

bool StateManager::_PathFrom(const State& target, std::vector<State>& path) const
{
    // Every state on a path toward the current state is registered, so a longer
    // walk can only be a broken chain.
    const size_t bound = _statesByID.size() + 1;
    for (State state = target; state != _current; state = state->link) {
        if (!state || path.size() >= bound)
            return false;
        path.push_back(state);
    }
    return true;
}

bool StateManager::ReturnToState(State state, OndrelEditor* editor)
{
    Assert(state);
    // Records from a document may fail by the million: one return prints as a load does.
    const WarningBound bound;
    std::vector<State> path;
    if (!_PathFrom(state, path)) {
        Warn("Warning: history state % is not connected to the current state", state->id);
        return false;
    }

    struct Returning {
        bool& flag;
        explicit Returning(bool& f) : flag(f) { flag = true; }
        ~Returning() { flag = false; }
    } returning(_returning);

    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        const State& next = *step;
        _current->undo.reset();
        if (next->undo) {
            next->undo->Apply(editor);
            if (!_current->undo)
                Warn("Failed to apply undo.");
        }
        State old = _current;
        old->link = next;
        next->link = nullptr;
        _current = next;
    }
    return true;
}

StateManager::State StateManager::FindState(const UUID& id) const
{
    auto entry = _statesByID.find(id);
    return entry == _statesByID.end() ? nullptr : entry->second.lock();
}

std::vector<bool> StateManager::AreConnected(const std::vector<State>& states) const
{
    // One walk per state, each stopping at a state already judged: linear in the
    // states visited, and a cycle is met as a state still on the walk.
    enum class Mark { walking, connected, loose };
    std::unordered_map<const StateData*, Mark> marks;
    std::vector<const StateData*> walk;
    std::vector<bool> result;
    result.reserve(states.size());
    for (const State& start : states) {
        walk.clear();
        Mark verdict = Mark::loose;
        for (const StateData* state = start.get();; state = state->link.get()) {
            if (state == _current.get()) {
                verdict = Mark::connected;
                break;
            }
            if (!state)
                break;
            auto [entry, fresh] = marks.try_emplace(state, Mark::walking);
            if (!fresh) {
                verdict = entry->second == Mark::walking ? Mark::loose : entry->second;
                break;
            }
            walk.push_back(state);
        }
        for (const StateData* state : walk)
            marks[state] = verdict;
        result.push_back(verdict == Mark::connected);
    }
    return result;
}

void StateManager::Archive(rapidjson::Value& history, JsonAllocator& allocator) const
{
    Assert(_current);
    // By id, so that saving twice gives the same text.
    std::vector<State> live;
    for (const auto& entry : _statesByID)
        if (State state = entry.second.lock())
            live.push_back(std::move(state));
    std::sort(live.begin(), live.end(), [](const State& a, const State& b) { return a->id < b->id; });
    rapidjson::Value states(rapidjson::kArrayType);
    for (const State& state : live) {
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("id", JsonText(state->id, allocator), allocator);
        if (state->link)
            object.AddMember("parent", JsonText(state->link->id, allocator), allocator);
        if (state->undo) {
            rapidjson::Value undo(rapidjson::kObjectType);
            undo.AddMember("type", JsonText(state->undo->GetType(), allocator), allocator);
            state->undo->Archive(undo, allocator);
            object.AddMember("undo", undo, allocator);
        }
        states.PushBack(object, allocator);
    }
    history.SetObject();
    history.AddMember("states", states, allocator);
    history.AddMember("current", JsonText(_current->id, allocator), allocator);
}

std::vector<StateManager::State> StateManager::UnArchive(const JsonReader& history)
{
    JsonReader elements = history.Member("states");
    std::optional<UUID> currentId = history.Member("current").As<UUID>();
    if (!elements.IsArray() || !currentId) {
        Reset();
        return {_current};
    }

    // Element i made states[i]; a malformed element (no object, no readable "id") makes none.
    std::vector<State> states(elements.Size());
    for (size_t i = 0; i < states.size(); ++i) {
        std::optional<UUID> id = elements[i].Member("id").As<UUID>();
        if (!id)
            continue;
        states[i] = MakeState(*id);
        _Register(states[i]);
        JsonReader undo = elements[i].Member("undo");
        if (undo.GetValue())
            states[i]->undo = UndoFactory::Instance().Make(undo);
    }
    for (size_t i = 0; i < states.size(); ++i) {
        std::optional<UUID> parent = elements[i].Member("parent").As<UUID>();
        if (states[i] && parent)
            states[i]->link = FindState(*parent);
    }
    std::erase(states, nullptr);

    State current = FindState(*currentId);
    if (!current) {
        // Links among the loaded states may form cycles, which would never be freed.
        for (const State& state : states)
            state->link = nullptr;
        Reset();
        return {_current};
    }
    _current = current;
    _current->link = nullptr;

    // Cut loose what does not lead to the current state (a cycle, a parent never
    // loaded), so no walk can loop and no record is applied to a model it does not fit.
    std::vector<bool> connected = AreConnected(states);
    for (size_t i = 0; i < states.size(); ++i)
        if (!connected[i])
            states[i]->link = nullptr;
    return states;
}
