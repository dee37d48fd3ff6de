#pragma once

// Handles, markers and bars stay on their scale whatever a value source delivers.

#include <algorithm>
#include <cmath>

// std::clamp keeps a NaN; here a NaN lands on the low end.
inline float ClampOnScale(float value, float low, float high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

inline float ClampToUnit(float value) { return ClampOnScale(value, 0.0f, 1.0f); }
