/*
 * Shifts pitch with a phase vocoder. Process queues input frames and plays out values held in an
 * output queue; every Step (256) frames it calls ProcessFrame. ProcessFrame windows the queued
 * 1024 input frames and transforms them with FourierTransform, estimates each bin's true frequency
 * from its phase advance, and moves the magnitudes to bins scaled by the ratio. It then rebuilds
 * the phases, transforms back and overlap-adds into the accumulator. The queues, phases and
 * accumulator carry over between calls, so a voice keeps one PitchShifter across blocks.
 */
#include "dsp/PitchShifter.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Keeps an accumulated phase near zero: a float that grows for minutes loses
// every bit of the fraction that carries the pitch. A phase that is no longer
// finite restarts at 0, so the voice recovers once its input is clean again.
float WrapPhase(float phase)
{
    if (!std::isfinite(phase))
        return 0.0f;
    const double p = phase;
    // Subtracts the nearest whole number of turns in double, leaving [-pi, pi]: 7.0 becomes 7 -
    // 6.283 = 0.717.
    return float(p - TwoPi * std::nearbyint(p / TwoPi));
}

} // namespace

PitchShifter::PitchShifter()
{
    for (int i = 0; i < FrameSize; ++i)
        window[i] = 0.5 - 0.5 * std::cos(TwoPi * i / FrameSize);
}

void PitchShifter::Process(const float* in, const float* shift, float* out, int start, int frames, float sampleRate)
{
    const float ratio = std::fabs(shift[start]);
    // queuePosition starts at 0, so the first call moves it to Latency (768); any out-of-range
    // value is brought back the same way.
    if (queuePosition < Latency || queuePosition >= FrameSize)
        queuePosition = Latency;
    for (int f = start; f < start + frames; ++f) {
        const float x = in[f];
        // Read before the input is stored, so `out` may alias `in`; queuePosition - Latency runs 0
        // .. 255 over the Step values the last frame copied out.
        out[f] = outputQueue[queuePosition - Latency];
        inputQueue[queuePosition] = x;
        if (++queuePosition == FrameSize) {
            queuePosition = Latency;
            ProcessFrame(ratio, sampleRate);
        }
    }
}

void PitchShifter::ProcessFrame(float shift, float sampleRate)
{
    const float binFrequency = sampleRate / float(FrameSize);
    // Bin k's phase is expected to advance k times 2 pi * 256 / 1024 = pi / 2 per hop.
    const float expected = 2.0f * Pi * float(Step) / float(FrameSize);

    for (int k = 0; k < FrameSize; ++k) {
        workspace[2 * k] = float(inputQueue[k] * window[k]);
        workspace[2 * k + 1] = 0.0f;
    }
    FourierTransform(workspace, FrameSize, -1);

    for (int k = 0; k <= HighestBin; ++k) {
        const float re = workspace[2 * k];
        const float im = workspace[2 * k + 1];
        const float magnitude = 2.0f * std::sqrt(re * re + im * im);
        const float phase = std::atan2(im, re);
        float d = phase - lastAnalysisPhase[k];
        lastAnalysisPhase[k] = phase;
        d -= float(k) * expected;
        // A NaN or infinite input must not reach the integer conversion; such a
        // bin counts as sitting on its centre frequency.
        if (!std::isfinite(d))
            d = 0.0f;
        // Bring the deviation into [-pi, pi] by an even multiple of pi.
        int q = int(d / Pi);
        // Rounds q to an even count: d = 4 gives q = 1, raised to 2, so d becomes 4 - 2 pi =
        // -2.28.
        if (q >= 0)
            q += q & 1;
        else
            q -= q & 1;
        d -= Pi * float(q);
        // Deviation per hop in bins: pi / 2 of extra advance is 4 * (pi / 2) / (2 pi) = 1 bin
        // above centre.
        d = float(Oversampling) * d / (2.0f * Pi);
        analysisFrequency[k] = float(k) * binFrequency + d * binFrequency;
        analysisMagnitude[k] = magnitude;
    }

    std::memset(synthesisMagnitude, 0, FrameSize * sizeof(float));
    std::memset(synthesisFrequency, 0, FrameSize * sizeof(float));
    for (int k = 0; k <= HighestBin; ++k) {
        // Tested in float before the conversion: NaN and huge ratios land nowhere.
        const float target = float(k) * shift;
        if (!(target >= 0.0f && target < float(HighestBin + 1)))
            continue;
        // With shift 1.5, bin 3 lands in bin 4. Bins landing together add their magnitudes, and
        // the highest k sets the frequency.
        const int j = int(target);
        synthesisMagnitude[j] += analysisMagnitude[k];
        synthesisFrequency[j] = analysisFrequency[k] * shift;
    }

    for (int k = 0; k <= HighestBin; ++k) {
        float d = synthesisFrequency[k] - float(k) * binFrequency;
        d /= binFrequency;
        d = 2.0f * Pi * d / float(Oversampling);
        d += float(k) * expected;
        synthesisPhase[k] = WrapPhase(synthesisPhase[k] + d);
        const float magnitude = synthesisMagnitude[k];
        workspace[2 * k] = magnitude * std::cos(synthesisPhase[k]);
        workspace[2 * k + 1] = magnitude * std::sin(synthesisPhase[k]);
    }
    // The loop above wrote up to index 1025; the bins above HighestBin are zeroed.
    for (int i = FrameSize + 2; i < 2 * FrameSize; ++i)
        workspace[i] = 0.0f;
    FourierTransform(workspace, FrameSize, 1);

    for (int k = 0; k < FrameSize; ++k)
        outputAccumulator[k] += float(2.0 * window[k] * workspace[2 * k] / (HighestBin * Oversampling));
    std::memcpy(outputQueue, outputAccumulator, Step * sizeof(float));
    // The accumulator is never written past FrameSize, so this shift brings zeros into its last
    // Step places.
    std::memmove(outputAccumulator, outputAccumulator + Step, FrameSize * sizeof(float));
    std::memmove(inputQueue, inputQueue + Step, Latency * sizeof(float));
}

void FourierTransform(float* data, int size, int sign)
{
    // j holds i with its bits reversed: for size 8, i = 1 pairs with j = 4; each pair swaps once,
    // when i < j.
    for (int i = 1, j = 0; i < size; ++i) {
        int bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    for (int half = 1; half < size; half *= 2) {
        // Each stage rotates its twiddle by pi / half per j; `sign` picks the direction.
        const float angle = Pi / float(half);
        const float wr = std::cos(angle);
        const float wi = float(sign) * std::sin(angle);
        float ur = 1.0f;
        float ui = 0.0f;
        for (int j = 0; j < half; ++j) {
            for (int i = j; i < size; i += 2 * half) {
                float* a = data + 2 * i;
                float* b = data + 2 * (i + half);
                const float tr = b[0] * ur - b[1] * ui;
                const float ti = b[0] * ui + b[1] * ur;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
            const float next = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = next;
        }
    }
}
