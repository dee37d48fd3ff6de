#pragma once

// How an editor asks its window for user-interface services. Every call comes on
// the message thread and expects no answer: the user's choice comes back later
// through OndrelEditor::MenuCommand, OndrelEditor::EnterText, OndrelEditor::CreateNode
// or OndrelEditor::InsertPatchAt.

#include "geom/Box.h"
#include "math/Vec.h"

#include <string>
#include <vector>

class EditorListener {
public:
    virtual ~EditorListener() = default;

    virtual void ShowTextEntry(const std::string& title, const std::string& initialText) = 0;
    virtual void ShowHelp(const std::string& nodeType) = 0;
    // The box is in component coordinates; the items are the menu's texts.
    virtual void ShowMenu(const Box& box, const std::vector<std::string>& items) = 0;
    virtual void CancelMenu() {}
    // The point is in component coordinates.
    virtual void ShowCreateNodeMenu(Vec2 /*point*/) {}
    // After committed edits, undo, redo and zoom changes.
    virtual void Changed() {}
    // The "Add Module" item of a sub-patch node's menu.
    virtual void AddModule() {}
};
