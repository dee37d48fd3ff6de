/*
 * Keeps the editing commands in one table that is built once, and serves it in two ways:
 * FindEditorCommand looks up an entry by id, and FillEditorCommandInfo turns an entry into JUCE's
 * command info.
 */
#include "EditorCommands.h"

const std::vector<EditorCommandInfo>& EditorCommandTable()
{
    using juce::ModifierKeys;
    // A function-local static is built on the first call and lives until the program ends, so the
    // pointers FindEditorCommand returns stay valid.
    static const std::vector<EditorCommandInfo> table{
        {EditorCommand::InsertPatch, "Insert Patch...", "Insert Patch", 0, {}},
        {EditorCommand::Undo, "Undo", "Undo last operation", 'z', ModifierKeys::commandModifier},
        {EditorCommand::Redo, "Redo", "Redo last operation", 'y', ModifierKeys::commandModifier},
        {EditorCommand::Cut, "Cut", "Cut selection", 'x', ModifierKeys::commandModifier},
        {EditorCommand::Copy, "Copy", "Copy selection", 'c', ModifierKeys::commandModifier},
        {EditorCommand::Paste, "Paste", "Paste selection", 'v', ModifierKeys::commandModifier},
        {EditorCommand::ExitSubPatch, "Exit Sub-Patch", "Exit viewing a sub-patch", juce::KeyPress::escapeKey, {}},
        {EditorCommand::ZoomIn, "Zoom In", "Zoom In", '=', {}},
        {EditorCommand::ZoomOut, "Zoom Out", "Zoom Out", '-', {}},
    };
    return table;
}

const EditorCommandInfo* FindEditorCommand(juce::CommandID id)
{
    // A linear scan of the nine entries; the first one whose id matches is returned.
    for (const EditorCommandInfo& command : EditorCommandTable())
        if (command.id == id)
            return &command;
    return nullptr;
}

void FillEditorCommandInfo(const EditorCommandInfo& command, juce::ApplicationCommandInfo& info)
{
    info.setInfo(command.shortName, command.description, "Editing", 0);
    // InsertPatch has keyCode 0, so it gets no default keypress.
    if (command.keyCode != 0)
        info.addDefaultKeypress(command.keyCode, command.modifiers);
}
