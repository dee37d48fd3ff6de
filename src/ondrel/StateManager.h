#pragma once

// The edit history of one document: a tree of states rooted at the current state.
// Each edit hands over the record that leads back to the situation before it;
// returning to a state applies the records on the way, and each applied record
// records its own inverse, so every path can be walked again the other way.

#include "util/JsonReader.h"
#include "util/UUID.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OndrelEditor;

class StateManager {
public:
    // One step back. Records name model objects by UUID, never by pointer: they
    // outlive what they restore.
    class Undo {
    public:
        virtual ~Undo() = default;
        // Performs the edit through the ordinary editing operation, which records the inverse.
        virtual void Apply(OndrelEditor* editor) = 0;
        // The registered kind name, written as "type".
        virtual std::string GetType() const = 0;
        // Adds the record's own keys to an object that already holds "type".
        virtual void Archive(rapidjson::Value& object, JsonAllocator& allocator) const = 0;
    };

    struct StateData {
        UUID id{};
        std::shared_ptr<StateData> link; // one step toward the current state; null for the current state
        std::unique_ptr<Undo> undo;      // applied from the state at `link`, brings the model back here
        std::string name;                // in memory only
    };
    using State = std::shared_ptr<StateData>;

    // Switches recording off for its scope and then restores the previous setting.
    class NoRecording {
    public:
        explicit NoRecording(StateManager& manager) : _manager(manager), _was(manager.recording)
        {
            manager.recording = false;
        }
        ~NoRecording() { _manager.recording = _was; }
        NoRecording(const NoRecording&) = delete;
        NoRecording& operator=(const NoRecording&) = delete;

    private:
        StateManager& _manager;
        bool _was;
    };

    StateManager();
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // Edits are recorded only while set.
    bool recording = true;

    // Forgets every state and starts afresh from a new "Start state". States held
    // elsewhere live on but are outside the new history.
    void Reset();

    // Records one edit: a new current state, the old one keeping the record as the
    // way back. Takes the record in every case; drops it while recording is off.
    void Transition(std::unique_ptr<Undo> record, std::string name);

    // Brings the model into `state` by applying the records on the path. Refuses,
    // changing nothing, a state whose links do not lead to the current state (one
    // held across a reset or a load); returns whether the state was reached.
    bool ReturnToState(State state, OndrelEditor* editor);

    const State& GetCurrentState() const { return _current; }

    // The live state with that id, or null.
    State FindState(const UUID& id) const;

    // Whether following links from each state reaches the current state.
    std::vector<bool> AreConnected(const std::vector<State>& states) const;

    // The "history" object: "states" (every live state made since the last reset) and "current".
    void Archive(rapidjson::Value& history, JsonAllocator& allocator) const;

    // Rebuilds the tree from a "history" object, which comes from outside: malformed
    // elements are skipped, a state whose links do not lead to the current state is cut
    // loose, and a history without a usable current state starts afresh. Returns the
    // states made, which the caller keeps alive until the undo stack has been read.
    std::vector<State> UnArchive(const JsonReader& history);

    // Entries of the id registry, live or expired; for checking that it stays bounded.
    size_t GetRegistrySize() const { return _statesByID.size(); }
    // For checking that finding states by id stays linear whatever ids a document chose.
    size_t ComparisonsToFindEachState() const { return ComparisonsToFindEach(_statesByID); }

private:
    class _DeleteQueue;

    State MakeState(const UUID& id);
    void _Register(const State& state);
    bool _PathFrom(const State& target, std::vector<State>& path) const;
    void _Restart();

    State _current;
    bool _returning = false;
    std::shared_ptr<_DeleteQueue> _deleteQueue;
    std::unordered_map<UUID, std::weak_ptr<StateData>, UUIDHash> _statesByID;
    size_t _pruneAt = 0;
};
