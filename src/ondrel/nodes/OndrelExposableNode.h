#pragma once

// The base of the kinds whose display widget can be shown on the face of the sub-patch
// node around them. It owns the expose widget that wraps the display and answers the
// node's expose questions with it; exposing and its records stay with `OndrelNode`.

#include "ondrel/OndrelNode.h"
#include "ondrel/widgets/OndrelExposeWidget.h"

#include <optional>

class OndrelExposableNode : public OndrelNode {
public:
    bool CanExpose() override { return true; }
    OndrelWidget* GetExposableWidget() override { return _exposeWidget ? &*_exposeWidget : nullptr; }

protected:
    using OndrelNode::OndrelNode;

    // Called once in the kind's constructor with its display, a member built by then.
    void SetExposedDisplay(OndrelWidget* display) { _exposeWidget.emplace(display); }

private:
    std::optional<OndrelExposeWidget> _exposeWidget;
};
