#pragma once

// The "Mapper" kind: shapes its input, taken in [0, 1], through the curve of its widget,
// which passes through c0 at 0, c1 at 0.5 and c2 at 1.

#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelMapper.h"

#include <memory>

class SgBezierNode;

class OndrelMapperNode : public OndrelExposableNode {
public:
    OndrelMapperNode(OndrelPatch* patch, UUID id);
    ~OndrelMapperNode() override;

    // Recorded; the engine reads the new curve while it runs, without a compile.
    void SetCurve(float c0, float c1, float c2);
    OndrelMapper::Values GetCurve() const { return {_c0, _c1, _c2}; }

    std::string GetType() override { return "Mapper"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_out, &_widget}; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    float GetWidth() override { return 208; }
    float GetHeight() override { return 168; }
    bool HasTitle() override { return false; }

    OndrelMapper& GetMapper() { return _widget; }
    const std::shared_ptr<SgBezierNode>& GetEngineNode() const { return _engine; }

private:
    void _WriteEngine();

    OndrelInput _in{this, "in", Vec2(20, 84)};
    OndrelOutput _out{this, "out", Vec2(188, 84)};
    OndrelMapper _widget;
    float _c0 = 0, _c1 = 0, _c2 = 0;
    std::shared_ptr<SgBezierNode> _engine;
};
