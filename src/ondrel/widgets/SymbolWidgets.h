#pragma once

// The marks of the round arithmetic and delay nodes, drawn at the node's centre. They
// take no events and have no extent of their own, so presses reach the node.

#include "ondrel/OndrelWidget.h"

class SymbolWidget : public OndrelWidget {
public:
    void SetPosition(Vec2) override {}
    Vec2 GetPosition() override { return Vec2(0, 0); }
    bool ProcessEvent(Event&) override { return false; }
};

// A plus sign.
class PlusWidget : public SymbolWidget {
public:
    void Draw(DrawContext& vg, const DrawInfo& info) override;
};

// A diagonal cross.
class CrossWidget : public SymbolWidget {
public:
    void Draw(DrawContext& vg, const DrawInfo& info) override;
};

// "z" with a raised "-1": the one-sample delay.
class ZWidget : public SymbolWidget {
public:
    void Draw(DrawContext& vg, const DrawInfo& info) override;
};
