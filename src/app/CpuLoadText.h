#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// The CPU label's text: the device's load in whole percent, at most 100, or the
// notice that no device is open.
inline juce::String CpuLoadText(bool deviceOpen, double load)
{
    if (!deviceOpen)
        return "No audio device";
    return "CPU: " + juce::String(int(std::lround(std::clamp(load, 0.0, 1.0) * 100))) + "%";
}
