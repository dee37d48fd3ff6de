#pragma once

// Per-voice state and kernels of the envelope and the detectors: the ADSR envelope with linear
// segments, the peak follower, sample and hold, and the zero-crossing frequency estimate.
// Every kernel processes buffer positions [start, start + frames); frames may be 1. Each frame
// reads its inputs before it writes its output, so the output may alias an input. State that
// is no longer finite at the end of a run is put back to rest.
//
// Threads: every kernel is audio thread only; no allocation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

struct ADSR {
    enum Stage : int32_t { Attack = 0, Decay = 1, Sustain = 2, Release = 3, Idle = 4 };

    uint64_t sampleRate = 44100;
    int32_t stage = Idle;
    float attackRate = 0;  // fraction of the peak added per frame
    float decayRate = 0;   // fraction of the peak removed per frame in decay
    float sustain = 0;     // fraction of the peak
    float releaseRate = 0; // fraction of the peak removed per frame in release
    float peak = 0;        // the gate value at the last rising edge
    float value = 0;
    float lastGate = 0;
};

// The coefficients are per frame, whatever the sample rate.
struct PeakLevel {
    float level = 0;
    float attack = 0.3f;
    float release = 0.01f;
};

struct SampleAndHold {
    float lastTrigger = 0;
    float held = 0;
};

// Counts at a fixed 44100 frames per second, whatever the block's rate.
struct ZeroCross {
    float lastInput = 0;
    int32_t framesSincePassage = 0;
    float output = 0;
    float rate = 44100;
    // Where in its frame interval the previous upward passage lay (0 .. 1). Starts at 1 so
    // that the first passage counts from the voice's first frame.
    float previousFraction = 1;
};

namespace ADSRDetail {

// The gate is compared with 0.001 in double. No float lies strictly between 0.001 and 0.001f,
// so for a float gate g: g > 0.001 exactly when g >= 0.001f, and g < 0.001 exactly when
// g < 0.001f.
constexpr float GateThreshold = 0.001f;

// The run's rates, from "a", "d", "s" and "r" at its first frame.
inline void TakeRates(ADSR& env, float a, float d, float s, float r, uint64_t sampleRate)
{
    env.sampleRate = sampleRate;
    const float rate = (float)sampleRate;
    env.attackRate = 1 / (rate * a);
    env.decayRate = 1 / (rate * d);
    env.sustain = s;
    env.releaseRate = 1 / (rate * r);
}

// The rates may be infinite on purpose (a zero time completes its segment at once).
inline void SettleIfNotFinite(ADSR& env)
{
    if (std::isfinite(env.value) && std::isfinite(env.peak) && std::isfinite(env.lastGate))
        return;
    env.stage = ADSR::Idle;
    env.peak = 0;
    env.value = 0;
    env.lastGate = 0;
}

} // namespace ADSRDetail

// Rates come from "a", "d", "s" and "r" at the run's first frame. A gate above 0.001 rising
// from below starts the attack at its own height, from wherever the envelope is; falling below
// 0.001 starts the release. Audio thread only; no allocation.
inline void RunADSR(ADSR& env, const float* a, const float* d, const float* s, const float* r, const float* gate,
                    float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    constexpr float threshold = ADSRDetail::GateThreshold;
    ADSRDetail::TakeRates(env, a[start], d[start], s[start], r[start], sampleRate);
    int32_t stage = env.stage;
    float peak = env.peak;
    float value = env.value;
    float lastGate = env.lastGate;
    // Every slope is a fixed fraction of the peak: the products change only with the peak.
    float attackStep, decayStep, sustainLevel, releaseStep;
    auto takePeak = [&] {
        attackStep = peak * env.attackRate;
        decayStep = peak * env.decayRate;
        sustainLevel = peak * env.sustain;
        releaseStep = peak * env.releaseRate;
    };
    takePeak();
    const uint64_t end = start + frames;
    for (uint64_t i = start; i < end; ++i) {
        if (stage == ADSR::Sustain || stage == ADSR::Idle) {
            // Resting: the value holds until the gate crosses the threshold. Most runs see no
            // crossing at all: check the rest of the run in one sweep.
            if (lastGate >= threshold || lastGate < threshold) {
                // Frames on the same side as the last gate (a NaN is on neither side).
                uint64_t same = 0;
                if (lastGate >= threshold)
                    for (uint64_t k = i; k < end; ++k)
                        same += gate[k] >= threshold;
                else
                    for (uint64_t k = i; k < end; ++k)
                        same += gate[k] < threshold;
                if (same == end - i) {
                    lastGate = gate[end - 1]; // before the output, which may alias the gate
                    std::fill(out + i, out + end, value);
                    break;
                }
            }
            for (; i < end; ++i) {
                const float g = gate[i];
                if ((g >= threshold && lastGate < threshold) || (g < threshold && lastGate >= threshold))
                    break;
                lastGate = g;
                out[i] = value;
            }
            if (i == end)
                break;
        }
        const float g = gate[i];
        if (g >= threshold && lastGate < threshold) {
            peak = g;
            takePeak();
            stage = ADSR::Attack;
        } else if (g < threshold && lastGate >= threshold) {
            stage = ADSR::Release;
        }
        lastGate = g;
        switch (stage) {
        case ADSR::Attack:
            value += attackStep;
            if (value >= peak) {
                value = peak;
                stage = ADSR::Decay;
            }
            break;
        case ADSR::Decay:
            value -= decayStep;
            if (value <= sustainLevel) {
                value = sustainLevel;
                stage = ADSR::Sustain;
            }
            break;
        case ADSR::Release:
            value -= releaseStep;
            if (value <= 0) {
                value = 0;
                stage = ADSR::Idle;
            }
            break;
        default:
            break;
        }
        out[i] = value;
    }
    env.stage = stage;
    env.peak = peak;
    env.value = value;
    env.lastGate = lastGate;
    ADSRDetail::SettleIfNotFinite(env);
}

// Follows |in| quickly upwards and slowly downwards. Audio thread only; no allocation.
inline void RunEnvFollow(PeakLevel& follower, const float* in, float* out, uint64_t start, uint64_t frames)
{
    const float attack = follower.attack;
    const float release = follower.release;
    float level = follower.level;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float x = std::abs(in[i]);
        const float c = level < x ? attack : release;
        level = (1 - c) * level + c * x;
        out[i] = level;
    }
    follower.level = std::isfinite(level) ? level : 0.0f;
}

// Takes "in" at each rising "trigger" edge and holds it. Audio thread only; no allocation.
inline void RunSampleAndHold(SampleAndHold& hold, const float* in, const float* trigger, float* out, uint64_t start,
                             uint64_t frames)
{
    float lastTrigger = hold.lastTrigger;
    float held = hold.held;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float t = trigger[i];
        if (t > 0 && lastTrigger <= 0)
            held = in[i];
        lastTrigger = t;
        out[i] = held;
    }
    hold.lastTrigger = lastTrigger;
    hold.held = held;
    if (!std::isfinite(lastTrigger) || !std::isfinite(held))
        hold = SampleAndHold{};
}

// Frequency in hertz from the time between upward passages through zero, each placed within
// its frame interval by linear interpolation; holds between passages.
// Audio thread only; no allocation.
inline void RunZeroCross(ZeroCross& zc, const float* in, float* out, uint64_t start, uint64_t frames)
{
    const float rate = zc.rate;
    float lastInput = zc.lastInput;
    int32_t count = zc.framesSincePassage;
    float output = zc.output;
    float previousFraction = zc.previousFraction;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float x = in[i];
        if (x > 0 && lastInput <= 0) {
            const float fraction = lastInput / (lastInput - x);
            // Frames between the two passages: the whole frames counted, plus the part of the
            // previous interval that lay after the previous passage.
            const float period = fraction + (float)count + (1 - previousFraction);
            output = period != 0 ? rate / period : 0.0f;
            count = 0;
            previousFraction = fraction;
        } else if (count < std::numeric_limits<int32_t>::max()) {
            ++count;
        }
        lastInput = x;
        out[i] = output;
    }
    zc.lastInput = lastInput;
    zc.framesSincePassage = count;
    zc.output = output;
    zc.previousFraction = previousFraction;
    if (!std::isfinite(lastInput) || !std::isfinite(output) || !std::isfinite(previousFraction))
        zc = ZeroCross{};
}
