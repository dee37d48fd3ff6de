/*
 * Get and Set share three pieces of state: the last bytes that saved or loaded, the bytes of a
 * refused state, and a weak handle on the first history state, dropped along with the refused
 * bytes once the document changes.
 */
#include "plugin/PluginState.h"

#include "ondrel/OndrelEditor.h"

#include <limits>
#include <optional>

// _lastGood starts as the first document's bytes, or empty when it cannot be written.
PluginState::PluginState(OndrelEditor& editor)
    : _editor(editor), _lastGood(editor.Save().value_or(std::vector<char>{})),
      _firstState(editor.GetStateManager().GetCurrentState())
{
}

bool PluginState::_HoldsFirstDocument()
{
    const std::shared_ptr<StateManager::StateData> first = _firstState.lock();
    // A failed check forgets for good, so undoing back to the first state later does not bring the
    // refused bytes back.
    if (first && _editor.GetStateManager().GetCurrentState() == first && !_editor.CanRedo())
        return true;
    _ForgetFirstDocument();
    return false;
}

void PluginState::_ForgetFirstDocument()
{
    _firstState.reset();
    _refused = std::vector<char>();
}

std::vector<char> PluginState::Get()
{
    if (_HoldsFirstDocument() && !_refused.empty())
        return _refused;
    std::optional<std::vector<char>> document = _editor.Save();
    if (!document)
        return _lastGood;
    _lastGood = *document;
    return *document;
}

bool PluginState::Set(const void* data, int64_t size)
{
    if (data == nullptr || size <= 0 || size > std::numeric_limits<int32_t>::max())
        return false;
    const char* bytes = static_cast<const char*>(data);
    if (!_editor.Load(bytes, size_t(size))) {
        // A later refusal replaces the kept bytes.
        if (_HoldsFirstDocument())
            _refused.assign(bytes, bytes + size);
        return false;
    }
    _ForgetFirstDocument();
    // The host's own bytes are kept, not a fresh save.
    _lastGood.assign(bytes, bytes + size);
    return true;
}
