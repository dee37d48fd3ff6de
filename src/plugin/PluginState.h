#pragma once

// What the plug-in hands its host as state and what it takes back: the patch document.
// A state that fails to load is kept as it came and handed back until the patch is
// edited or a load succeeds, so a host's next save never replaces the user's stored
// state with an empty patch. Calls are model-thread calls (the processor holds the
// message thread's lock around them).

#include "ondrel/StateManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OndrelEditor;

class PluginState {
public:
    explicit PluginState(OndrelEditor& editor);

    // The document, or the kept bytes of a state that failed to load; when the document
    // cannot be written, the last state that saved or loaded. Never empty.
    std::vector<char> Get();

    // Loads the bytes as the document. Null data and sizes of 0 or beyond 2 GB (a negative
    // size from the host) are refused and change nothing. False when refused or not loaded.
    bool Set(const void* data, int64_t size);

    // True while the bytes of a state that failed to load stand in for the document.
    bool KeepsUnloadedState();

private:
    OndrelEditor& _editor;
    std::vector<char> _lastGood;
    std::vector<char> _unloaded;
    // The history state when the kept bytes failed to load; any other state means an edit.
    StateManager::State _unloadedAt;
};
