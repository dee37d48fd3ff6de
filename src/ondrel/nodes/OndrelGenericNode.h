#pragma once

// The editor kind over one engine kind: a plain box with one port per engine port,
// in the engine node's order, which documents use to number the ports.

#include "audio2/SgNode.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The part of the generic node that does not depend on the engine kind.
class OndrelGenericNodeBase : public OndrelNode {
public:
    OndrelGenericNodeBase(OndrelPatch* patch, UUID id, std::string type, std::shared_ptr<SgNode> engine);

    std::string GetType() override { return _type; }
    float GetLoad() override { return GetEngineNodeTime(_engine); }
    std::vector<OndrelWidget*> GetWidgets() override;
    float GetWidth() override;
    float GetHeight() override;
    Vec2 GetTitleOffset() override { return Vec2(GetWidth() / 2, GetHeight() - 20); }
    bool ShowsLoad() override;
    void DrawUnderlay(DrawContext& vg) override;

    const std::shared_ptr<SgNode>& GetEngineNode() const { return _engine; }

private:
    void _Layout();

    std::string _type;
    std::vector<std::unique_ptr<OndrelInput>> _inputs;
    std::vector<std::unique_ptr<OndrelOutput>> _outputs;
    std::shared_ptr<SgNode> _engine;
};

// Names are given per instance: OndrelGenericNode<SgDivNode>::typeName = "Div".
template <typename T>
class OndrelGenericNode : public OndrelGenericNodeBase {
public:
    static const char* const typeName;

    OndrelGenericNode(OndrelPatch* patch, UUID id)
        : OndrelGenericNodeBase(patch, id, typeName, std::make_shared<T>())
    {
    }
};
