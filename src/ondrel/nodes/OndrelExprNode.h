#pragma once

// The "Expr" kind: a formula typed by the user over audio signals. Each variable is an
// input named after it, in the order the parser first meets them; the output "result"
// shows the formula as its label.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"

#include <memory>
#include <string>
#include <vector>

class SgExprNode;

class OndrelExprNode : public OndrelNode {
public:
    OndrelExprNode(OndrelPatch* patch, UUID id);
    ~OndrelExprNode() override;

    // Replaces the formula: wires of vanished variables are dropped (recorded), the
    // node's state is recorded, and the inputs are rebuilt keeping wires by name.
    void SetExpression(const std::string& text);
    const std::string& GetExpression() const { return _expression; }

    std::string GetType() override { return "Expr"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override;
    std::vector<std::string> GetMenu() override;
    void PerformMenuCommand(const std::string& item, OndrelEditor* editor) override;
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    void DrawUnderlay(DrawContext& vg) override;
    float GetWidth() override;
    float GetHeight() override;
    bool HasTitle() override { return false; }

    const std::shared_ptr<SgExprNode>& GetEngineNode() const { return _engine; }

private:
    void _SetExpression(const std::string& text);
    void _RebuildInputs();
    void _BindInputs();
    void _Layout();

    std::string _expression = "x";
    std::vector<std::unique_ptr<OndrelInput>> _inputs;
    OndrelOutput _result{this, "result", Vec2(100, 20)};
    std::shared_ptr<SgExprNode> _engine;
};
