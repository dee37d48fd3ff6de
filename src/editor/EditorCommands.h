#pragma once

// The editing commands of the editor component: ids, names, descriptions and default
// keys, in the order the component offers them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace EditorCommand {
enum : juce::CommandID {
    InsertPatch = 1004,
    Undo = 1005,
    Redo = 1006,
    Cut = 1007,
    Copy = 1008,
    Paste = 1009,
    ZoomIn = 1011,
    ZoomOut = 1012,
    ExitSubPatch = 1014,
};
} // namespace EditorCommand

struct EditorCommandInfo {
    juce::CommandID id;
    const char* shortName;
    const char* description;
    // 0 when the command has no default key.
    int keyCode;
    juce::ModifierKeys modifiers;
};

// All nine, in the order getAllCommands lists them.
const std::vector<EditorCommandInfo>& EditorCommandTable();
// The entry of the id, or null when the id is not an editing command.
const EditorCommandInfo* FindEditorCommand(juce::CommandID id);
// Fills name, description, category "Editing", no flags and the default key.
void FillEditorCommandInfo(const EditorCommandInfo& command, juce::ApplicationCommandInfo& info);
