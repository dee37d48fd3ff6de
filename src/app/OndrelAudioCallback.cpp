/*
 * Runs the window's patch once per device block. audioDeviceAboutToStart records the rate and
 * sizes the interleaved scratch from the device's block size and active channels. Each callback
 * then drains the MIDI queue into _pending, copies the inputs into the scratch, calls the patch,
 * and copies its output back, in pieces when the block is longer than the scratch. The stop and
 * error callbacks only raise _deviceLost, which the message thread later takes and clears.
 */
#include "app/OndrelAudioCallback.h"

#include <algorithm>
#include <cmath>

// Reserving the queue's capacity lets the callback drain the queue into _pending with push_back
// without growing it, as long as a drain yields no more than that.
OndrelAudioCallback::OndrelAudioCallback() { _pending.reserve(MidiEventQueue::Capacity); }

OndrelAudioCallback::~OndrelAudioCallback() = default;

void OndrelAudioCallback::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const double rate = device ? device->getCurrentSampleRate() : 0;
    // A NaN, infinite or sub-1 rate is recorded as 0, and the fraction is dropped: 44100.9 becomes
    // 44100 and 0.5 becomes 0.
    _sampleRate = std::isfinite(rate) && rate >= 1 ? uint64_t(rate) : 0;
    // A JACK device whose server went away while no window listened starts with no rate.
    _deviceLost.store(_sampleRate == 0, std::memory_order_release);
    if (!device)
        return;
    // The stack cannot hold 256 + 256 channels of a long block: the scratch is sized here,
    // from what the device will pass.
    _scratchFrames = size_t(std::max(device->getCurrentBufferSizeSamples(), 1));
    const size_t inputs = size_t(device->getActiveInputChannels().countNumberOfSetBits());
    const size_t outputs = size_t(device->getActiveOutputChannels().countNumberOfSetBits());
    // assign allocates here, off the audio thread, so the callback itself never has to.
    _inputScratch.assign(inputs * _scratchFrames, 0.0f);
    _outputScratch.assign(outputs * _scratchFrames, 0.0f);
}

void OndrelAudioCallback::audioDeviceStopped()
{
    // The id was captured when the callback was constructed, so this comparison needs no lock.
    if (std::this_thread::get_id() != _messageThread)
        _deviceLost.store(true, std::memory_order_release);
}

void OndrelAudioCallback::audioDeviceError(const juce::String&)
{
    _deviceLost.store(true, std::memory_order_release);
}

void OndrelAudioCallback::audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount,
                                                           float* const* outputs, int outputCount, int frames,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    const size_t inCount = size_t(std::max(inputCount, 0));
    const size_t outCount = size_t(std::max(outputCount, 0));
    const size_t total = size_t(std::max(frames, 0));

    // The queue is drained even when nothing will play, so events do not pile up; the early return
    // below clears them.
    _queue.ConsumeAll([this](const MidiEvent& event) { _pending.push_back(event); });

    // The largest piece the scratch holds for these channel counts.
    size_t piece = _scratchFrames;
    if (inCount > 0)
        piece = std::min(piece, _inputScratch.size() / inCount);
    if (outCount > 0)
        piece = std::min(piece, _outputScratch.size() / outCount);
    SgPatch* const patch = _patch.get();
    if (!patch || piece == 0) {
        for (size_t c = 0; c < outCount; ++c)
            if (outputs[c])
                std::fill(outputs[c], outputs[c] + total, 0.0f);
        _pending.clear();
        return;
    }

    // For 1200 frames and a piece of 512, this runs pieces of 512, 512 and 176 frames.
    for (size_t done = 0; done < total; done += piece) {
        const size_t n = std::min(piece, total - done);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < inCount; ++c)
                _inputScratch[i * inCount + c] = inputs[c] ? inputs[c][done + i] : 0.0f;

        SgProcessInfo info;
        info.frames = n;
        info.sampleRate = _sampleRate;
        info.input = inCount > 0 ? _inputScratch.data() : nullptr;
        info.inputChannels = inCount;
        info.output = outCount > 0 ? _outputScratch.data() : nullptr;
        info.outputChannels = outCount;
        // Events apply from the block's first frame: the first piece carries them all.
        if (done == 0 && !_pending.empty()) {
            info.events = _pending.data();
            info.eventCount = _pending.size();
        }
        patch->Process(info);

        // Null output channels are skipped, and the rest get only the n frames of this piece.
        for (size_t c = 0; c < outCount; ++c)
            if (outputs[c])
                for (size_t i = 0; i < n; ++i)
                    outputs[c][done + i] = _outputScratch[i * outCount + c];
    }
    // clear keeps the capacity, so the next block drains into _pending without allocating.
    _pending.clear();
}
