#include "plugin/PluginState.h"

#include "ondrel/OndrelEditor.h"

#include <limits>
#include <optional>

PluginState::PluginState(OndrelEditor& editor) : _editor(editor), _lastGood(editor.Save().value_or(std::vector<char>{})) {}

bool PluginState::KeepsUnloadedState()
{
    if (!_unloaded.empty() && _editor.GetStateManager().GetCurrentState() != _unloadedAt) {
        _unloaded.clear();
        _unloaded.shrink_to_fit();
        _unloadedAt.reset();
    }
    return !_unloaded.empty();
}

std::vector<char> PluginState::Get()
{
    if (KeepsUnloadedState())
        return _unloaded;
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
        _unloaded.assign(bytes, bytes + size);
        _unloadedAt = _editor.GetStateManager().GetCurrentState();
        return false;
    }
    _unloaded.clear();
    _unloadedAt.reset();
    _lastGood.assign(bytes, bytes + size);
    return true;
}
