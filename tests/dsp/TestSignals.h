#pragma once

// Reference signals for the DSP and node-kind tests.

#include <random>
#include <vector>

namespace TestSignals {

inline std::vector<float> Impulse(int length, int at = 0)
{
    std::vector<float> signal(static_cast<size_t>(length));
    signal[static_cast<size_t>(at)] = 1.0f;
    return signal;
}

// Uniform noise in [-amplitude, amplitude], the same for the same seed.
inline std::vector<float> Noise(int length, float amplitude = 1.0f, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> signal(static_cast<size_t>(length));
    for (float& x : signal)
        x = uniform(generator);
    return signal;
}

} // namespace TestSignals
