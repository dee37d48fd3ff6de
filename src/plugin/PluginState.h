#pragma once

// What the plug-in hands its host as state and what it takes back: the patch document.
// A state that fails to load while the instance still holds its untouched first document
// (a session saved by a newer version, say) is kept as it came and handed back, so the
// host's next save does not replace it with an empty patch. Once a patch was loaded or
// edited, a state that fails to load leaves that patch, and the patch is the state again.
// Calls are model-thread calls (the processor holds the message thread's lock around them).

#include "ondrel/StateManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class OndrelEditor;

class PluginState {
public:
    explicit PluginState(OndrelEditor& editor);

    // The document, or the kept bytes of a refused state; when the document cannot be
    // written, the last state that saved or loaded. Never empty.
    std::vector<char> Get();

    // Loads the bytes as the document. Null data and sizes of 0 or beyond 2 GB (a negative
    // size from the host) are refused and change nothing. False when refused or not loaded.
    bool Set(const void* data, int64_t size);

private:
    // Until the first load or edit. Undoing every edit still counts as an edit: the
    // history can redo them.
    bool _HoldsFirstDocument();
    void _ForgetFirstDocument();

    OndrelEditor& _editor;
    std::vector<char> _lastGood;
    std::vector<char> _refused;
    // Weak, so that an old history is not kept alive; reset at the first load or edit.
    std::weak_ptr<StateManager::StateData> _firstState;
};
