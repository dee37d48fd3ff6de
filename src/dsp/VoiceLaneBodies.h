// The lane kernels written once for any lane count, with the compiler's vector types. Included
// only by VoiceLanes.cpp (four lanes, SSE2) and VoiceLanesAvx2.cpp (eight lanes, compiled for
// AVX2); the definitions have internal linkage, so neither file's code can stand in for the
// other's at link time. Each lane performs its voice's one-voice operations in the same order:
// additions, products, comparisons and conversions of single lanes round exactly as the scalar
// code does (contraction stays off, and nothing here is fused or reassociated), and any
// transcendental goes through the same scalar call per voice. Only which NaN comes out may
// differ (any NaN counts as the same). Comparisons are written as the scalar code writes them:
// a NaN answers false to every ordered test, so !(a >= b) is not a < b.
//
// Deliberately no include guard and no #pragma once: each including file includes it once.

#include "dsp/Envelopes.h"
#include "dsp/Filters.h"
#include "dsp/Oscillators.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace {

template <int N>
struct Lanes {
    typedef float F __attribute__((vector_size(N * sizeof(float))));
    typedef double D __attribute__((vector_size(N * sizeof(double))));
    typedef int32_t I __attribute__((vector_size(N * sizeof(int32_t))));
};

template <typename V>
V LoadLanes(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
void StoreLanes(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Turns N rows of N frames (one row per voice) into N frames of N voices, or back.
template <int N>
[[gnu::always_inline]] inline void Transpose(typename Lanes<N>::F (&r)[N])
{
    using F = typename Lanes<N>::F;
    if constexpr (N == 4) {
        const F t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
        const F t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
        const F t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
        const F t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        static_assert(N == 8);
        // Interleave pairs inside each 128-bit half, then quads, then swap the halves.
        F t[8], u[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int k = 0; k < 8; k += 4)
            for (int h = 0; h < 2; ++h) {
                u[k + 2 * h] = __builtin_shufflevector(t[k + h], t[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[k + 2 * h + 1] = __builtin_shufflevector(t[k + h], t[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        for (int k = 0; k < 4; ++k) {
            r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// One bit per lane that is set in the mask.
template <int N>
[[gnu::always_inline]] inline int LaneBits(typename Lanes<N>::I mask)
{
    if constexpr (N == 4)
        return _mm_movemask_ps((__m128)mask);
    else
        return _mm256_movemask_ps((__m256)mask);
}

// Frames [start, start + frames) of N voices through `step`, which takes one frame of every
// voice (a lane each) and gives the outputs. Whole blocks of N frames are read in full before
// they are written, so an output that aliases its own voice's input stays exact.
template <int N, typename Step>
[[gnu::always_inline]] inline void ForEachFrame(const float* const in[N], float* const out[N], uint64_t start, uint64_t frames, Step step)
{
    using F = typename Lanes<N>::F;
    const uint64_t end = start + frames;
    uint64_t i = start;
    for (; i + N <= end; i += N) {
        F rows[N];
        for (int v = 0; v < N; ++v)
            rows[v] = LoadLanes<F>(in[v] + i);
        Transpose<N>(rows); // now frame by frame, a voice in each lane
        for (int f = 0; f < N; ++f)
            rows[f] = step(rows[f]);
        Transpose<N>(rows); // back to voice by voice
        for (int v = 0; v < N; ++v)
            StoreLanes(out[v] + i, rows[v]);
    }
    for (; i < end; ++i) {
        F x;
        for (int v = 0; v < N; ++v)
            x[v] = in[v][i];
        const F y = step(x);
        for (int v = 0; v < N; ++v)
            out[v][i] = y[v];
    }
}

template <int N>
void ResonantLowPassLanes(BiQuad* const q[N], const float* const frequency[N], const float* const resonance[N],
                          const float* const in[N], float* const out[N], uint64_t start, uint64_t frames,
                          uint64_t sampleRate)
{
    using F = typename Lanes<N>::F;
    for (int v = 0; v < N; ++v)
        SetResonantLowPass(*q[v], frequency[v][start], resonance[v][start], (float)sampleRate);
    F a1, a2, a3, b1, b2, x0, x1, x2, y1, y2;
    for (int v = 0; v < N; ++v) {
        a1[v] = q[v]->a1;
        a2[v] = q[v]->a2;
        a3[v] = q[v]->a3;
        b1[v] = q[v]->b1;
        b2[v] = q[v]->b2;
        x0[v] = q[v]->x0;
        x1[v] = q[v]->x1;
        x2[v] = q[v]->x2;
        y1[v] = q[v]->y1;
        y2[v] = q[v]->y2;
    }
    // The step of FilterDetail::BiQuadStep, lane by lane.
    ForEachFrame<N>(in, out, start, frames, [&](F x) {
        x0 = x;
        const F y = (a2 * x1 + a1 * x0 + a3 * x2) - (b2 * y2 + b1 * y1);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y;
        return y;
    });
    for (int v = 0; v < N; ++v) {
        q[v]->x0 = x0[v];
        q[v]->x1 = x1[v];
        q[v]->x2 = x2[v];
        q[v]->y1 = y1[v];
        q[v]->y2 = y2[v];
        FilterDetail::SettleIfNotFinite(*q[v]);
    }
}

// N floats widened to doubles in two halves of N / 2 lanes (a register each), and back.
template <int N>
[[gnu::always_inline]] inline void WidenLanes(typename Lanes<N>::F v, typename Lanes<N / 2>::D (&halves)[2])
{
    using DH = typename Lanes<N / 2>::D;
    if constexpr (N == 4) {
        halves[0] = (DH)_mm_cvtps_pd((__m128)v);
        halves[1] = (DH)_mm_cvtps_pd(_mm_movehl_ps((__m128)v, (__m128)v));
    } else {
        halves[0] = (DH)_mm256_cvtps_pd(_mm256_castps256_ps128((__m256)v));
        halves[1] = (DH)_mm256_cvtps_pd(_mm256_extractf128_ps((__m256)v, 1));
    }
}

template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::F NarrowLanes(typename Lanes<N / 2>::D low,
                                                               typename Lanes<N / 2>::D high)
{
    using F = typename Lanes<N>::F;
    if constexpr (N == 4)
        return (F)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)low), _mm_cvtpd_ps((__m128d)high));
    else
        return (F)_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps((__m256d)low)),
                                       _mm256_cvtpd_ps((__m256d)high), 1);
}

// Whether each distinct buffer among `x` is steady over [from, to). Voices often share a
// buffer (a one-voice source or an unconnected input feeds them all): it is scanned once.
template <int N>
[[gnu::always_inline]] inline bool SteadyLanes(const float* const x[N], uint64_t from, uint64_t to)
{
    for (int v = 0; v < N; ++v)
        if ((v == 0 || x[v] != x[v - 1]) && !OscillatorDetail::IsSteady(x[v], from, to))
            return false;
    return true;
}

// The voices' pending band-limiting corrections while the lanes run, a line per voice: entry e
// of a line is the slot e % RingSize of the voice's ring, the entries in the order the frames
// reach them, the chunk's first frame at entry `at` (below RingSize). A correction then adds to
// consecutive entries, wherever the ring would wrap, and a voice's frames read their entries
// in vectors. The lines are filled from the rings for each chunk of up to Chunk frames and
// stored back after it.
template <int N>
struct SawPending {
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    static constexpr int RingSize = OscillatorDetail::RingSize;
    static constexpr int Chunk = 64;
    static constexpr int Length = RingSize + Chunk + RingSize;
    static_assert(RingSize % N == 0 && Chunk % N == 0);

    alignas(32) float lines[N][Length];
    uint32_t at[N];
    bool large[N] = {}; // a slot beyond ±2^100 (or NaN) was stored: the ring may not sum to a finite value

    static I Indices()
    {
        I indices;
        for (int k = 0; k < N; ++k)
            indices[k] = k;
        return indices;
    }

    void Load(AnalogOsc* const osc[N])
    {
        for (int v = 0; v < N; ++v) {
            at[v] = osc[v]->ringIndex % RingSize;
            const I current = I{} + int32_t(at[v]);
            // Slots before the current one were read already: they come round again a ring later.
            for (int s = 0; s < RingSize; s += N) {
                const F slots = LoadLanes<F>(osc[v]->ring + s);
                StoreLanes(lines[v] + s, slots);
                StoreLanes(lines[v] + RingSize + s, Indices() + s < current ? slots : F{});
            }
            for (int e = 2 * RingSize; e < Length; e += N)
                StoreLanes(lines[v] + e, F{});
        }
    }

    // Stores the lines back into the rings after `frames` frames of the chunk.
    void Store(AnalogOsc* const osc[N], uint32_t frames)
    {
        const F limit = F{} + 0x1p100f;
        for (int v = 0; v < N; ++v) {
            const uint32_t next = at[v] + frames; // the entry of the coming frame
            const float* lower = lines[v] + next / RingSize * RingSize;
            const I wrapped = I{} + int32_t(next % RingSize);
            I small = I{} - 1;
            for (int s = 0; s < RingSize; s += N) {
                // Slot s is the entry of the coming ring's span that lies on it.
                const F slots = Indices() + s < wrapped ? LoadLanes<F>(lower + RingSize + s) : LoadLanes<F>(lower + s);
                small &= (slots <= limit) & (slots >= -limit);
                StoreLanes(osc[v]->ring + s, slots);
            }
            osc[v]->ringIndex = next % RingSize;
            large[v] = LaneBits<N>(small) != (1 << N) - 1;
        }
    }
};

template <int N>
void SawLanes(AnalogOsc* const osc[N], const float* const pitch[N], const float* const sync[N],
              const float* const amplitude[N], const float* const shape[N], float* const out[N], uint64_t start,
              uint64_t frames, uint64_t sampleRate)
{
    using namespace OscillatorDetail;
    using F = typename Lanes<N>::F;
    // Doubles go in two halves of N / 2 lanes each, a register apiece.
    constexpr int H = N / 2;
    using DH = typename Lanes<H>::D;
    const uint64_t end = start + frames;
    const float rate = (float)sampleRate;
    const float highest = rate * 0.5f;
    const double secondsPerSample = 1.0 / (double)sampleRate;
    bool steady = frames > 1;
    for (int v = 0; v < N && steady; ++v)
        steady = ClampPitch(pitch[v][start], highest) <= SineFadeFrequency && std::isfinite(sync[v][start]) &&
                 std::isfinite(shape[v][start]);
    steady = steady && SteadyLanes<N>(pitch, start, end) && SteadyLanes<N>(shape, start, end) &&
             SteadyLanes<N>(sync, start, end) && SteadyLanes<N>(amplitude, start, end);
    if (!steady) {
        for (int v = 0; v < N; ++v)
            RunBandLimited<SawWave>(*osc[v], pitch[v], sync[v], amplitude[v], shape[v], out[v], start, frames,
                                    sampleRate);
        return;
    }
    // Terms are taken before the first frame writes, as an output may alias its voice's input.
    DH d[2], halfShape[2];
    DH offset[N]; // each voice's in every lane
    float level[N];
    int rising = 0; // lanes whose increment is above 0: only they take corrections
    for (int v = 0; v < N; ++v) {
        const float frequency = ClampPitch(pitch[v][start], highest);
        const SawWave wave(std::clamp(shape[v][start], 0.0f, 1.0f), frequency, rate);
        d[v / H][v % H] = frequency * secondsPerSample;
        halfShape[v / H][v % H] = wave.halfShape;
        offset[v] = DH{} + wave.offset;
        level[v] = amplitude[v][start];
        rising |= d[v / H][v % H] > 0 ? 1 << v : 0;
    }
    // A sync edge can only come at the first frame (the input is steady): when one does, that
    // frame runs as the one-voice kernel runs it; otherwise it is a frame like the others.
    bool edge = false;
    for (int v = 0; v < N; ++v)
        edge = edge || (sync[v][start] > 0 && osc[v]->lastSync <= 0);
    uint64_t i = start;
    if (edge) {
        for (int v = 0; v < N; ++v)
            RunBandLimited<SawWave>(*osc[v], pitch[v], sync[v], amplitude[v], shape[v], out[v], start, 1,
                                    sampleRate);
        ++i;
    } else {
        for (int v = 0; v < N; ++v) {
            TakeSampleRate(*osc[v], sampleRate);
            osc[v]->lastSync = sync[v][start];
        }
    }

    DH phase[2];
    F naive;
    for (int v = 0; v < N; ++v) {
        phase[v / H][v % H] = osc[v]->phase;
        naive[v] = osc[v]->lastNaive;
    }
    const DH one = DH{} + 1.0;
    SawPending<N> pending;
    while (i < end) {
        pending.Load(osc);
        const uint32_t chunk = (uint32_t)std::min<uint64_t>(end - i, SawPending<N>::Chunk);
        // The naive saw of every voice at the chunk's frame c, its falls corrected from there on.
        auto naiveFrame = [&](uint32_t c) {
            DH second[2];
            for (int h = 0; h < 2; ++h) {
                // Each ramp wraps once it reaches 1, as SawWave's do.
                phase[h] += d[h];
                phase[h] = phase[h] >= one ? phase[h] - one : phase[h];
                second[h] = phase[h] + halfShape[h];
                second[h] = second[h] >= one ? second[h] - one : second[h];
            }
            const F v = NarrowLanes<N>(phase[0] + second[0] - one, phase[1] + second[1] - one);
            for (int falls = LaneBits<N>(naive > v) & rising; falls != 0; falls &= falls - 1) {
                const int lane = __builtin_ctz(falls), h = lane / H, k = lane % H;
                AddStepCorrection(pending.lines[lane] + pending.at[lane] + c, 0,
                                  std::min(phase[h][k], second[h][k]) / d[h][k],
                                  (float)((naive[lane] - v[lane]) + 2 * d[h][k]));
            }
            naive = v;
            return v;
        };
        // Frames c .. c + count - 1 of every voice, from their naive values (a row per frame).
        auto emit = [&](F(&rows)[N], uint32_t c, int count) {
            Transpose<N>(rows); // now a row per voice
            for (int v = 0; v < N; ++v) {
                DH value[2];
                WidenLanes<N>(rows[v] + LoadLanes<F>(pending.lines[v] + pending.at[v] + c), value);
                const F y = NarrowLanes<N>(value[0] - offset[v], value[1] - offset[v]) * level[v];
                if (count == N)
                    StoreLanes(out[v] + i + c, y);
                else
                    for (int f = 0; f < count; ++f)
                        out[v][i + c + f] = y[f];
            }
        };
        uint32_t c = 0;
        for (; c + N <= chunk; c += N) {
            F rows[N];
            for (int f = 0; f < N; ++f)
                rows[f] = naiveFrame(c + f);
            emit(rows, c, N);
        }
        if (c < chunk) {
            F rows[N] = {};
            for (uint32_t f = 0; c + f < chunk; ++f)
                rows[f] = naiveFrame(c + f);
            emit(rows, c, int(chunk - c));
        }
        pending.Store(osc, chunk);
        i += chunk;
    }
    for (int v = 0; v < N; ++v) {
        osc[v]->phase = phase[v / H][v % H];
        osc[v]->lastNaive = naive[v];
        // A ring of small slots sums to a finite value; a large one is summed as the one-voice
        // kernel sums it.
        if (pending.large[v] || !IsFinite(*osc[v], 0.0f))
            SettleIfNotFinite(*osc[v]);
    }
}

template <int N>
void ADSRLanes(ADSR* const env[N], const float* const a[N], const float* const d[N], const float* const s[N],
               const float* const r[N], const float* const gate[N], float* const out[N], uint64_t start,
               uint64_t frames, uint64_t sampleRate)
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    // Voices that all rest (sustain or idle) take the one-voice kernel, whose quick sweep over
    // a run without a gate edge costs less than stepping the lanes.
    bool resting = true;
    for (int v = 0; v < N && resting; ++v)
        resting = env[v]->stage == ADSR::Sustain || env[v]->stage == ADSR::Idle;
    if (resting) {
        for (int v = 0; v < N; ++v)
            RunADSR(*env[v], a[v], d[v], s[v], r[v], gate[v], out[v], start, frames, sampleRate);
        return;
    }
    F attackRate, decayRate, sustain, releaseRate, peak, value, lastGate;
    I stage;
    for (int v = 0; v < N; ++v) {
        ADSRDetail::TakeRates(*env[v], a[v][start], d[v][start], s[v][start], r[v][start], sampleRate);
        attackRate[v] = env[v]->attackRate;
        decayRate[v] = env[v]->decayRate;
        sustain[v] = env[v]->sustain;
        releaseRate[v] = env[v]->releaseRate;
        peak[v] = env[v]->peak;
        value[v] = env[v]->value;
        lastGate[v] = env[v]->lastGate;
        stage[v] = env[v]->stage;
    }
    const F threshold = F{} + ADSRDetail::GateThreshold;
    const F zero = F{};
    const I attack = I{} + int32_t{ADSR::Attack}, decay = I{} + int32_t{ADSR::Decay};
    const I sustained = I{} + int32_t{ADSR::Sustain}, release = I{} + int32_t{ADSR::Release};
    const I idle = I{} + int32_t{ADSR::Idle};
    // The slopes of RunADSR, products of the peak and the rates, renewed with the peak.
    F attackStep = peak * attackRate, decayStep = peak * decayRate, sustainLevel = peak * sustain;
    F releaseStep = peak * releaseRate;
    ForEachFrame<N>(gate, out, start, frames, [&](F g) {
        const I rises = (g >= threshold) & (lastGate < threshold);
        const I falls = (g < threshold) & (lastGate >= threshold);
        if (LaneBits<N>(rises) != 0) { // a new peak, and its slopes (seldom: at a strike)
            peak = rises ? g : peak;
            attackStep = rises ? peak * attackRate : attackStep;
            decayStep = rises ? peak * decayRate : decayStep;
            sustainLevel = rises ? peak * sustain : sustainLevel;
            releaseStep = rises ? peak * releaseRate : releaseStep;
        }
        stage = rises ? attack : (falls ? release : stage);
        lastGate = g;
        const F attacked = value + attackStep;
        const F decayed = value - decayStep;
        const F released = value - releaseStep;
        const I attackEnds = (stage == attack) & (attacked >= peak);
        const I decayEnds = (stage == decay) & (decayed <= sustainLevel);
        const I releaseEnds = (stage == release) & (released <= zero);
        value = stage == attack    ? (attackEnds ? peak : attacked)
                : stage == decay   ? (decayEnds ? sustainLevel : decayed)
                : stage == release ? (releaseEnds ? zero : released)
                                   : value;
        stage = attackEnds ? decay : (decayEnds ? sustained : (releaseEnds ? idle : stage));
        return value;
    });
    for (int v = 0; v < N; ++v) {
        env[v]->stage = stage[v];
        env[v]->peak = peak[v];
        env[v]->value = value[v];
        env[v]->lastGate = lastGate[v];
        ADSRDetail::SettleIfNotFinite(*env[v]);
    }
}

} // namespace
