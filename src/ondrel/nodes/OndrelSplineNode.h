#pragma once

// The "Spline" kind: maps its input through a piecewise-linear curve whose control
// points the user places in the spline editor. The engine evaluates a copy of the curve
// built from the editor's points, so what sounds is what is drawn.

#include "audio2/Spline.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelExposableNode.h"
#include "ondrel/widgets/OndrelSplineEditor.h"

#include <memory>
#include <vector>

class SgSplineNode;

class OndrelSplineNode : public OndrelExposableNode {
public:
    OndrelSplineNode(OndrelPatch* patch, UUID id);
    ~OndrelSplineNode() override;

    // The points as last handed over by the editor, or in document order after loading.
    const std::vector<Vec2>& GetControlPoints() const { return _controlPoints; }
    // The curve that the node evaluates for display at an input value.
    float Evaluate(float x);

    std::string GetType() override { return "Spline"; }
    float GetLoad() override;
    std::vector<OndrelWidget*> GetWidgets() override { return {&_in, &_out, &_editor}; }
    void Archive(rapidjson::Value& object, JsonAllocator& allocator) override;
    void UnArchive(const JsonReader& object) override;
    float GetWidth() override { return 400; }
    float GetHeight() override { return 148; }
    bool HasTitle() override { return false; }

    OndrelSplineEditor& GetEditorWidget() { return _editor; }
    const std::shared_ptr<SgSplineNode>& GetEngineNode() const { return _engine; }

private:
    void _PointsChanged();
    void _UpdateEngine();

    OndrelInput _in{this, "in", Vec2(20, 74)};
    OndrelOutput _out{this, "out", Vec2(380, 74)};
    OndrelSplineEditor _editor;
    std::vector<Vec2> _controlPoints;
    std::shared_ptr<SgSplineNode> _engine;
    SgSpline _spline;
};
