/*
 * Keeps the control points as two parallel vectors sorted by x. Insert and EraseRange edit both
 * vectors at the same indices and then empty the cached segment. Eval maps each position through
 * _EvalOne, which clamps x to the end points, rescans only when x leaves the cached segment, and
 * then steps or interpolates.
 */
#include "audio2/Spline.h"

#include <algorithm>
#include <cmath>

void SgSpline::Insert(float x, float y)
{
    if (std::isnan(x))
        return;
    // lower_bound gives the first index whose x is not below the new one. For xs {0, 1, 1} and x =
    // 1 that index is 1, so the new point goes ahead of both equal points.
    const auto at = std::lower_bound(_x.begin(), _x.end(), x) - _x.begin();
    _x.insert(_x.begin() + at, x);
    _y.insert(_y.begin() + at, y);
    _Invalidate();
}

void SgSpline::EraseRange(float x0, float x1)
{
    // No x lies between NaN bounds; the searches alone would take every point.
    const auto first = std::lower_bound(_x.begin(), _x.end(), x0) - _x.begin();
    const auto last = std::upper_bound(_x.begin(), _x.end(), x1) - _x.begin();
    if (first < last && !std::isnan(x0) && !std::isnan(x1)) {
        _x.erase(_x.begin() + first, _x.begin() + last);
        _y.erase(_y.begin() + first, _y.begin() + last);
    }
    _Invalidate();
}

void SgSpline::SetConstant(float value)
{
    _mode = Constant;
    _constant = value;
}

void SgSpline::Eval(const float* x, float* y, int count)
{
    for (int i = 0; i < count; ++i)
        y[i] = _EvalOne(x[i]);
}

float SgSpline::_EvalOne(float x)
{
    if (_mode == Constant)
        return _constant;
    if (_x.empty())
        return 0.0f;
    if (std::isnan(x))
        return x;
    if (x <= _x.front())
        return _y.front();
    if (x >= _x.back())
        return _y.back();
    if (!(_segmentStart <= x && x <= _segmentEnd)) {
        // Strictly inside the points here, so a segment ends at or above x; the
        // bound only guards the last segment.
        std::size_t j = 0;
        const std::size_t last = _x.size() - 2;
        // Linear scan from the first segment. For xs {0, 1, 2} and x = 1.5, last is 1, and j moves
        // to 1 because _x[1] < 1.5, giving the segment [1, 2].
        while (j < last && _x[j + 1] < x)
            ++j;
        _segmentStart = _x[j];
        _segmentEnd = _x[j + 1];
        _segmentStartValue = _y[j];
        _segmentEndValue = _y[j + 1];
    }
    if (_mode == Step)
        return _segmentStartValue;
    // The width is never zero, because the scan stops with _x[j] < x <= _x[j + 1]. For [1, 2] and
    // x = 1.5, t is 0.5.
    const double t = double(x - _segmentStart) / double(_segmentEnd - _segmentStart);
    return float(_segmentStartValue * (1.0 - t) + _segmentEndValue * t);
}

void SgSpline::_Invalidate()
{
    // With the start above the end, the range test fails for every non-NaN x, which forces a
    // rescan.
    _segmentStart = std::numeric_limits<float>::max();
    _segmentEnd = -std::numeric_limits<float>::max();
}
