#pragma once

// Maps every sample of "x" through a spline curve into "y".

#include "audio2/SgNode.h"
#include "audio2/Spline.h"

#include <memory>

class SgSplineNode : public SgNode {
public:
    // Takes a copy of the curve; the running program keeps the old copy until the
    // next compile replaces it. Model thread; may allocate.
    void SetSpline(const SgSpline& spline) { _spline = std::make_shared<SgSpline>(spline); }

    // Without a curve the node appends nothing and "y" keeps what it holds.
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input x{this, "x"};
    Output y{this, "y"};

private:
    std::shared_ptr<SgSpline> _spline;
};
