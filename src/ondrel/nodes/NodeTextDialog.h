#pragma once

// A node setting typed in through the editor's text dialog.

#include "ondrel/OndrelEditor.h"
#include "util/WeakPtr.h"

#include <string>

// The dialog does not block: the answer reaches `apply(node, text)` only while the node
// still lives.
template <typename Node, typename Apply>
void EditNodeText(Node* node, OndrelEditor* editor, const std::string& title, const std::string& initial, Apply apply)
{
    WeakPtr<OndrelWidget> self(node);
    editor->EditText(title, initial, [self, apply](const std::string& text) {
        if (auto* live = static_cast<Node*>(self.Get()))
            apply(*live, text);
    });
}
