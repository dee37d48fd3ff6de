#include "audio2/SgSplineNode.h"

#include "audio2/SgProgram.h"

namespace {

// Every voice's record shares the node's curve; they run one after another.
struct SplineKernel {
    const float* x;
    float* y;
    SgSpline* spline;
    void Run(const SgProcessInfo& info) const { spline->Eval(x + info.start, y + info.start, int(info.frames)); }
};

} // namespace

void SgSplineNode::CompileVoice(SgProgram& program, int voice)
{
    if (_spline)
        program.Append(this, SplineKernel{x.GetData(voice), y.GetData(voice), program.Keep(_spline)});
}
