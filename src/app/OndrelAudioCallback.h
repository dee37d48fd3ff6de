#pragma once

// The audio callback of one document window: it runs the window's engine patch once per
// device block, with the MIDI that arrived since the last block.

#include "audio2/MidiEventQueue.h"
#include "audio2/SgPatch.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class OndrelAudioCallback : public juce::AudioIODeviceCallback {
public:
    OndrelAudioCallback();
    ~OndrelAudioCallback() override;

    // The patch every block runs, held for as long as the callback lives. Set once, before
    // the callback is registered with a device: the audio thread reads it without a lock.
    void SetEnginePatch(std::shared_ptr<SgPatch> patch) { _patch = std::move(patch); }
    // Filled by the window's MIDI callback, drained by every block.
    MidiEventQueue& GetQueue() { return _queue; }
    // The rate recorded when the device last started; 0 before.
    uint64_t GetSampleRate() const { return _sampleRate; }
    // Whether the device stopped by itself, failed, or started without a rate since the last
    // call: it plays no more and stays so until it is opened again; message thread.
    bool TakeDeviceLost() { return _deviceLost.exchange(false, std::memory_order_acquire); }

    // Interleaves the inputs, runs the patch and de-interleaves its output; a block longer
    // than the device announced runs in pieces, its MIDI with the first; audio thread only;
    // no allocation.
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount, float* const* outputs,
                                          int outputCount, int frames,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    // Records the rate and sizes the scratch buffers for the device's block size and active
    // channels; called by JUCE before the first block, off the audio thread; may allocate.
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    // The device manager stops and restarts devices on the message thread, where the window
    // makes its callback; a stop on any other thread is the device's own, as JACK's when its
    // server goes away. Any thread; no allocation, no lock.
    void audioDeviceStopped() override;
    // Any thread; no allocation, no lock.
    void audioDeviceError(const juce::String& message) override;

private:
    uint64_t _sampleRate = 0;
    std::atomic<bool> _deviceLost{false};
    // JUCE's own test for the message thread takes a lock.
    const std::thread::id _messageThread = std::this_thread::get_id();
    std::shared_ptr<SgPatch> _patch;
    MidiEventQueue _queue;
    std::vector<MidiEvent> _pending;
    // Interleaved scratch, sized when the device starts: _scratchFrames frames of the
    // channel counts the device announced.
    std::vector<float> _inputScratch;
    std::vector<float> _outputScratch;
    size_t _scratchFrames = 0;
};
