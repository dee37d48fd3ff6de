#pragma once

// A transfer curve through control points kept in ascending x, evaluated by
// constant, step or linear interpolation and held flat beyond its end points.
// Copyable as a value; the engine's spline node evaluates its own copy.

#include <limits>
#include <vector>

class SgSpline {
public:
    enum Mode { Constant = 0, Step = 1, Linear = 2 };

    // Inserts a point before any point of equal x. A NaN x is refused: it has no
    // place in the order the evaluation relies on. Model thread; may allocate.
    void Insert(float x, float y);
    // Removes every point with x0 <= x <= x1. Model thread; may allocate.
    void EraseRange(float x0, float x1);
    // Every position evaluates to `value`. Model thread; no allocation.
    void SetConstant(float value);

    // Evaluates `count` positions of x into y. Keeps the segment found last, so
    // one spline must not be evaluated from two threads at once: the audio thread
    // evaluates the engine node's copy, the editor its own. A NaN position gives
    // NaN. `y` may be `x`. No allocation.
    void Eval(const float* x, float* y, int count);

private:
    float _EvalOne(float x);
    void _Invalidate();

    int _mode = Linear;
    float _constant = 0.0f;
    std::vector<float> _x;
    std::vector<float> _y;
    // The segment found last; invalid while its start lies above its end.
    float _segmentStart = std::numeric_limits<float>::max();
    float _segmentEnd = -std::numeric_limits<float>::max();
    float _segmentStartValue = 0.0f;
    float _segmentEndValue = 0.0f;
};
