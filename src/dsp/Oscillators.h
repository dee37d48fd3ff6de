#pragma once

// Per-voice state and kernels of the signal generators: the band-limited analog oscillator
// (sine, pulse, triangle, saw), the phasor, filtered noise, the 16-step sequencer and the
// timer. Every kernel processes buffer positions [start, start + frames); frames may be 1.
// Each frame reads all of its inputs before it writes its outputs, so an output may alias an
// input. State that is no longer finite at the end of a run is put back to rest, so a voice
// fed a NaN for a while recovers once its inputs do.
//
// Threads: every kernel is audio thread only; no allocation.

#include "dsp/BandLimitedStep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

struct AnalogOsc {
    uint64_t sampleRate = 44100;
    float highestFrequency = 22050;
    double secondsPerSample = 1.0 / 44100;
    double phase = 0;       // 0 .. 1
    float lastNaive = 0;    // the previous frame's uncorrected pulse or saw value
    float ring[32] = {};    // pending band-limiting corrections, one slot per coming frame
    uint32_t ringIndex = 0; // slot of the current frame
    float lastSync = 0;
};

// The phasor counts in radians at a fixed 44100 frames per second, whatever the block's rate.
struct Phasor {
    double radiansPerHertz = 2 * std::numbers::pi / 44100;
    double phase = 0;
    float lastSync = 0;
};

struct NoiseState {
    float lastOutput = 0;
    int32_t generator = 0;
};

struct Seq16 {
    float lastClock = 0;
    int32_t step = 0; // 0 .. 15
};

struct TimerState {
    uint64_t counter = 0;
    float lastTrigger = 0;
};

// The band-limiting residual regrouped by whole frames: row j holds the entries j, j + 256,
// j + 512, ... (0 past the end), so a correction reads its entries one after another.
struct BandLimitedStepRows {
    float rows[BandLimitedStepPointsPerFrame][BandLimitedStepFrames + 1];
};
extern const BandLimitedStepRows BandLimitedStepByFrame;

namespace OscillatorDetail {

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr int RingSize = 32;
constexpr float PureSineFrequency = 10000;
constexpr float SineFadeFrequency = 8000;

inline void TakeSampleRate(AnalogOsc& osc, uint64_t sampleRate)
{
    osc.sampleRate = sampleRate;
    osc.highestFrequency = (float)sampleRate * 0.5f;
    osc.secondsPerSample = 1.0 / (double)sampleRate;
}

// Negative pitch stands still, pitch above half the rate plays at half the rate.
inline float ClampPitch(float pitch, float highest)
{
    if (pitch < 0)
        return 0;
    if (pitch > highest)
        return highest;
    return pitch;
}

// Spreads a band-limited step of height `scale` over the coming slots of the ring. `fraction`
// is how far, in frames, the current frame lies after the discontinuity.
// Slot k of the ring lies at ring[k * stride] (a stride above 1 for rings kept side by side).
inline void AddStepCorrection(float* ring, uint32_t ringIndex, double fraction, float scale, int stride = 1)
{
    const float position = (float)fraction * (float)BandLimitedStepPointsPerFrame;
    // Checked in float: a huge or NaN fraction must not reach the integer conversion.
    if (!(position > -1.0f && position < (float)BandLimitedStepLength))
        return;
    const int first = (int)position;
    // Entries first, first + 256, ... up to the table's end, at most one per slot.
    const int count = std::min(RingSize, (BandLimitedStepLength - 1 - first) / BandLimitedStepPointsPerFrame + 1);
    const float* steps = BandLimitedStepByFrame.rows[first % BandLimitedStepPointsPerFrame] +
                         first / BandLimitedStepPointsPerFrame;
    // The ring's slots from the current one to its end, then from its start.
    const int tail = std::min(count, RingSize - (int)ringIndex);
    float* slot = ring + ringIndex * stride;
    for (int k = 0; k < tail; ++k)
        slot[k * stride] += scale * steps[k];
    for (int k = tail; k < count; ++k)
        ring[(k - tail) * stride] += scale * steps[k];
}

inline float TakeRingSlot(float* ring, uint32_t& ringIndex)
{
    const float correction = ring[ringIndex];
    ring[ringIndex] = 0;
    ringIndex = (ringIndex + 1) % RingSize;
    return correction;
}

// Above 8 kHz the band-limited wave fades into a sine of the same phase, reaching it at 10 kHz.
inline float FadeToSine(float value, float frequency, double phase)
{
    if (!(frequency > SineFadeFrequency))
        return value;
    const float g = frequency < PureSineFrequency ? (frequency - SineFadeFrequency) / 2000 : 1.0f;
    return g * std::sin((float)(TwoPi * phase)) + (1 - g) * value;
}

// Hard sync for pulse and saw: the phase restarts at the part of the increment that lies after
// the point where "sync" passed zero.
inline void SyncPhase(double& phase, float& lastSync, float sync, double increment)
{
    if (sync > 0 && lastSync <= 0)
        phase = (double)(sync / (sync - lastSync)) * increment;
    lastSync = sync;
}

// True when every frame of [from, to) holds the same bits as frame `from`: such a run can take
// its per-frame arithmetic once, with results identical to the bit.
inline bool IsSteady(const float* x, uint64_t from, uint64_t to)
{
    uint32_t first, differs = 0;
    std::memcpy(&first, x + from, sizeof first);
    // From `from` itself (it differs from itself in no bit): whole vectors, no odd tail.
    for (uint64_t i = from; i < to; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        differs |= bits ^ first;
    }
    return differs == 0;
}

// The band-limited pulse: +1 for the first (1 - shape) / 2 of the cycle, else -1.
struct PulseWave {
    float threshold;

    PulseWave(float w, float, float) : threshold((float)((1.0 - w) * 0.5)) {}
    static bool Wraps(double phase) { return phase > 1; }

    // One frame, before the sine fade, with the phase already advanced.
    float Value(double phase, double d, float& lastNaive, float* ring, uint32_t& ringIndex) const
    {
        const bool high = phase < threshold;
        const float v = high ? 1.0f : -1.0f;
        if (v != lastNaive && d > 0) {
            if (high)
                AddStepCorrection(ring, ringIndex, phase / d, -2.0f);
            else
                AddStepCorrection(ring, ringIndex, (phase - threshold) / d, 2.0f);
        }
        lastNaive = v;
        return v + TakeRingSlot(ring, ringIndex);
    }
};

// The band-limited saw: two rising ramps half a shape apart, summed.
struct SawWave {
    double halfShape;
    double offset; // the corrections add a mean that grows with the frequency; taken back out

    SawWave(float w, float frequency, float rate) : halfShape(0.5 * w), offset(5.473 * (frequency / rate)) {}
    static bool Wraps(double phase) { return phase >= 1; }

    // One frame, before the sine fade, with the phase already advanced.
    float Value(double phase, double d, float& lastNaive, float* ring, uint32_t& ringIndex) const
    {
        double p2 = phase + halfShape;
        if (p2 >= 1)
            p2 -= 1;
        const float v = (float)(phase + p2 - 1);
        if (lastNaive > v && d > 0)
            AddStepCorrection(ring, ringIndex, std::min(phase, p2) / d, (float)((lastNaive - v) + 2 * d));
        lastNaive = v;
        const float value = v + TakeRingSlot(ring, ringIndex);
        return (float)(value - offset);
    }
};

// Whether the state is finite; `ringSum` is the sum of the ring's slots in slot order, which
// is infinite or NaN when any slot is.
inline bool IsFinite(const AnalogOsc& osc, float ringSum)
{
    return std::isfinite(osc.phase) && std::isfinite(osc.lastNaive) && std::isfinite(osc.lastSync) &&
           std::isfinite(ringSum);
}

inline void PutToRest(AnalogOsc& osc)
{
    osc.phase = 0;
    osc.lastNaive = 0;
    std::fill_n(osc.ring, RingSize, 0.0f);
    osc.ringIndex = 0;
    osc.lastSync = 0;
}

inline void SettleIfNotFinite(AnalogOsc& osc)
{
    float ringSum = 0;
    for (float slot : osc.ring)
        ringSum += slot;
    if (!IsFinite(osc, ringSum))
        PutToRest(osc);
}

// The run of the pulse and the saw.
template <typename Wave>
void RunBandLimited(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude, const float* shape,
                    float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    TakeSampleRate(osc, sampleRate);
    const float highest = osc.highestFrequency;
    const double secondsPerSample = osc.secondsPerSample;
    const float rate = (float)sampleRate;
    double phase = osc.phase;
    float lastNaive = osc.lastNaive;
    uint32_t ringIndex = osc.ringIndex;
    float lastSync = osc.lastSync;
    float ring[RingSize]; // a local copy: the output cannot alias it
    std::memcpy(ring, osc.ring, sizeof ring);
    const uint64_t end = start + frames;

    auto frame = [&](uint64_t i) {
        const float frequency = ClampPitch(pitch[i], highest);
        const double d = frequency * secondsPerSample;
        phase += d;
        if (Wave::Wraps(phase))
            phase -= 1;
        SyncPhase(phase, lastSync, sync[i], d);
        float value = 0;
        if (frequency < PureSineFrequency)
            value = Wave(std::clamp(shape[i], 0.0f, 1.0f), frequency, rate).Value(phase, d, lastNaive, ring, ringIndex);
        out[i] = FadeToSine(value, frequency, phase) * amplitude[i];
    };

    // Steady inputs (a held note, settled knobs): after the first frame, which may see a sync
    // edge, the same arithmetic with its per-frame terms taken once. Its terms are read before
    // the first frame writes, as the output may alias an input.
    const float frequency = ClampPitch(pitch[start], highest);
    if (frames > 1 && frequency <= SineFadeFrequency && IsSteady(pitch, start, end) && IsSteady(shape, start, end) &&
        IsSteady(sync, start, end) && IsSteady(amplitude, start, end)) {
        const double d = frequency * secondsPerSample;
        const Wave wave(std::clamp(shape[start], 0.0f, 1.0f), frequency, rate);
        const float a = amplitude[start];
        frame(start);
        for (uint64_t i = start + 1; i < end; ++i) {
            phase += d;
            if (Wave::Wraps(phase))
                phase -= 1;
            out[i] = wave.Value(phase, d, lastNaive, ring, ringIndex) * a;
        }
    } else {
        for (uint64_t i = start; i < end; ++i)
            frame(i);
    }
    osc.phase = phase;
    osc.lastNaive = lastNaive;
    osc.ringIndex = ringIndex;
    osc.lastSync = lastSync;
    std::memcpy(osc.ring, ring, sizeof ring);
    SettleIfNotFinite(osc);
}

// The run of the sine and the triangle, which keep only a phase and the last sync: `step`
// takes them with this frame's sync and increment and gives the frame's value.
template <typename Step>
void RunPlain(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude, float* out,
              uint64_t start, uint64_t frames, uint64_t sampleRate, Step step)
{
    TakeSampleRate(osc, sampleRate);
    const float highest = osc.highestFrequency;
    const double secondsPerSample = osc.secondsPerSample;
    double phase = osc.phase;
    float lastSync = osc.lastSync;
    for (uint64_t i = start; i < start + frames; ++i) {
        const double d = ClampPitch(pitch[i], highest) * secondsPerSample;
        out[i] = step(phase, lastSync, sync[i], d) * amplitude[i];
    }
    osc.phase = phase;
    osc.lastSync = lastSync;
    SettleIfNotFinite(osc);
}

} // namespace OscillatorDetail

// Wave 0. Audio thread only; no allocation.
inline void RunAnalogOscSine(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude,
                             float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    OscillatorDetail::RunPlain(osc, pitch, sync, amplitude, out, start, frames, sampleRate,
                               [](double& phase, float& lastSync, float s, double d) {
                                   // The phase before this frame's advance.
                                   const float value = std::sin((float)(OscillatorDetail::TwoPi * phase));
                                   if (lastSync <= 0 && s > 0) {
                                       phase = 0;
                                   } else {
                                       phase += d;
                                       if (phase >= 1)
                                           phase -= 1;
                                   }
                                   lastSync = s;
                                   return value;
                               });
}

// Wave 1: "shape" 0 .. 1 narrows the high part of the cycle from half to nothing.
// Audio thread only; no allocation.
inline void RunAnalogOscPulse(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude,
                              const float* shape, float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    OscillatorDetail::RunBandLimited<OscillatorDetail::PulseWave>(osc, pitch, sync, amplitude, shape, out, start,
                                                                  frames, sampleRate);
}

// Wave 2: no band limiting; each frame averages the triangle at two half steps.
// Audio thread only; no allocation.
inline void RunAnalogOscTriangle(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude,
                                 float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    OscillatorDetail::RunPlain(osc, pitch, sync, amplitude, out, start, frames, sampleRate,
                               [](double& phase, float& lastSync, float s, double d) {
                                   if (lastSync <= 0 && s > 0)
                                       phase = 0;
                                   lastSync = s;
                                   const double h = d * 0.5;
                                   phase += h;
                                   if (phase >= 1)
                                       phase -= 1;
                                   const double p1 = phase;
                                   phase += h;
                                   if (phase >= 1)
                                       phase -= 1;
                                   return (float)(2 * (std::abs(p1 - 0.5) + std::abs(phase - 0.5)) - 1);
                               });
}

// Wave 3: the sum of two ramps half a "shape" apart; shape 0 is a plain rising saw, 1 a saw
// at twice the frequency and half the height. Audio thread only; no allocation.
inline void RunAnalogOscSaw(AnalogOsc& osc, const float* pitch, const float* sync, const float* amplitude,
                            const float* shape, float* out, uint64_t start, uint64_t frames, uint64_t sampleRate)
{
    OscillatorDetail::RunBandLimited<OscillatorDetail::SawWave>(osc, pitch, sync, amplitude, shape, out, start, frames,
                                                                sampleRate);
}

// Phase in radians, wrapped once per frame into 0 .. 2 pi; negative frequencies run it
// backwards. Audio thread only; no allocation.
inline void RunPhasor(Phasor& phasor, const float* frequency, const float* sync, float* out, uint64_t start,
                      uint64_t frames)
{
    using OscillatorDetail::TwoPi;
    const double radiansPerHertz = phasor.radiansPerHertz;
    double phase = phasor.phase;
    float lastSync = phasor.lastSync;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float f = frequency[i];
        const float s = sync[i];
        phase += f * radiansPerHertz;
        if (phase >= TwoPi)
            phase -= TwoPi;
        else if (phase < 0)
            phase += TwoPi;
        if (s > 0 && lastSync <= 0)
            phase = (double)(s / (s - lastSync)) * (f * TwoPi / 44100);
        lastSync = s;
        out[i] = (float)phase;
    }
    phasor.phase = phase;
    phasor.lastSync = lastSync;
    if (!std::isfinite(phasor.phase) || !std::isfinite(phasor.lastSync)) {
        phasor.phase = 0;
        phasor.lastSync = 0;
    }
}

// The classic 31-bit linear congruential generator, uniform in 0 .. 1, through a one-pole
// low-pass with coefficient "alpha". Audio thread only; no allocation.
inline void RunNoise(NoiseState& noise, const float* alpha, float* out, uint64_t start, uint64_t frames)
{
    // Unsigned arithmetic: the generator wraps modulo 2^32 by design.
    uint32_t generator = (uint32_t)noise.generator;
    float last = noise.lastOutput;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float a = alpha[i];
        generator = (12345u - generator * 1043968403u) & 0x7fffffffu;
        last = (float)generator * 0x1p-31f * (1 - a) + a * last;
        out[i] = last;
    }
    noise.generator = (int32_t)generator;
    noise.lastOutput = std::isfinite(last) ? last : 0.0f;
}

// Steps on each rising "clock" edge; "reset" above 0 holds step 1. "out" passes the chosen
// step input through, "step" gives its number 1 .. 16. Audio thread only; no allocation.
inline void RunSeq16(Seq16& seq, const float* clock, const float* reset, const float* const* steps, float* out,
                     float* stepOut, uint64_t start, uint64_t frames)
{
    float lastClock = seq.lastClock;
    int32_t step = seq.step;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float c = clock[i];
        if (reset[i] > 0)
            step = 0;
        else if (c > 0 && lastClock <= 0)
            step = (step + 1) % 16;
        lastClock = c;
        const float value = steps[step][i];
        out[i] = value;
        stepOut[i] = (float)(step + 1);
    }
    seq.lastClock = std::isfinite(lastClock) ? lastClock : 0.0f;
    seq.step = step;
}

// Seconds since the last rising "trigger" edge, or since the voice's first run.
// Audio thread only; no allocation.
inline void RunTimer(TimerState& timer, const float* trigger, float* out, uint64_t start, uint64_t frames,
                     uint64_t sampleRate)
{
    const double secondsPerFrame = 1 / (double)sampleRate;
    uint64_t counter = timer.counter;
    float lastTrigger = timer.lastTrigger;
    for (uint64_t i = start; i < start + frames; ++i) {
        const float t = trigger[i];
        if (t > 0 && lastTrigger <= 0)
            counter = 0;
        lastTrigger = t;
        out[i] = (float)(counter * secondsPerFrame);
        ++counter;
    }
    timer.counter = counter;
    timer.lastTrigger = std::isfinite(lastTrigger) ? lastTrigger : 0.0f;
}
