/*
 * A fake audio device, its device type and a manager that offers only that type. The manager's
 * createAudioDeviceTypes registers one StandInDeviceType and keeps it in `type`; that type's
 * createDevice makes a StandInDevice and keeps it in `last`, so a test reaches the open device
 * through the manager's `type->last`. The device records the channel masks, rate and block size
 * given to open. start stores the manager's callback, and RunBlock feeds that callback test
 * samples.
 */
#pragma once

// An audio device of the tests' own: it opens with whatever rate, block size and channels
// it is asked for, and runs a block only when a test calls RunBlock, on the test's thread.

#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>
#include <vector>

class StandInDevice : public juce::AudioIODevice {
public:
    // Names offers this many channels each way; which of them are used is set by the masks passed
    // to open.
    static constexpr int MaxChannels = 256;

    StandInDevice() : AudioIODevice("StandIn", "StandIn") {}
    ~StandInDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return Names(); }
    juce::StringArray getInputChannelNames() override { return Names(); }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 256, 1024, 8192}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int frames) override
    {
        _inputs = inputs;
        _outputs = outputs;
        // A rate or block size of zero or less falls back to 48000 Hz or 256 frames, the same
        // values the fields start with.
        _rate = rate > 0 ? rate : 48000.0;
        _frames = frames > 0 ? frames : 256;
        _open = true;
        return {};
    }
    void close() override
    {
        // Stopping first means the callback hears audioDeviceStopped before the device reports
        // itself closed; the destructor relies on this.
        stop();
        _open = false;
    }
    bool isOpen() override { return _open; }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        // A second start while a callback is stored is ignored, and a callback is stored only
        // after audioDeviceAboutToStart has returned.
        if (callback && !_callback) {
            callback->audioDeviceAboutToStart(this);
            _callback = callback;
        }
    }
    void stop() override
    {
        // std::exchange clears the callback before it is told, so a repeated stop does nothing and
        // isPlaying is already false during audioDeviceStopped.
        if (auto* callback = std::exchange(_callback, nullptr))
            callback->audioDeviceStopped();
    }
    bool isPlaying() override { return _callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return _frames; }
    double getCurrentSampleRate() override { return _rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return _outputs; }
    juce::BigInteger getActiveInputChannels() const override { return _inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One block through the started callback: input channel c holds input(c, i); returns
    // the output channels, one vector each.
    template <typename Input>
    std::vector<std::vector<float>> RunBlock(int frames, Input input)
    {
        // The channel counts are the set bits of the masks, packed: an output mask of 0b101 gives
        // two vectors, for channels 0 and 2.
        const int inCount = _inputs.countNumberOfSetBits(), outCount = _outputs.countNumberOfSetBits();
        std::vector<std::vector<float>> in(size_t(inCount), std::vector<float>(size_t(frames), 0.0f));
        // Outputs start at -99 so a test can see which samples the callback left unwritten.
        std::vector<std::vector<float>> out(size_t(outCount), std::vector<float>(size_t(frames), -99.0f));
        std::vector<const float*> inPointers;
        std::vector<float*> outPointers;
        for (int c = 0; c < inCount; ++c) {
            for (int i = 0; i < frames; ++i)
                in[size_t(c)][size_t(i)] = input(c, i);
            inPointers.push_back(in[size_t(c)].data());
        }
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        // With no started callback, the block returns the -99-filled outputs untouched.
        if (_callback)
            _callback->audioDeviceIOCallbackWithContext(inPointers.data(), inCount, outPointers.data(), outCount,
                                                        frames, {});
        return out;
    }
    std::vector<std::vector<float>> RunBlock(int frames)
    {
        return RunBlock(frames, [](int, int) { return 0.0f; });
    }

private:
    static juce::StringArray Names()
    {
        juce::StringArray names;
        for (int c = 0; c < MaxChannels; ++c)
            names.add("channel " + juce::String(c + 1));
        return names;
    }

    juce::BigInteger _inputs, _outputs;
    double _rate = 48000;
    int _frames = 256;
    bool _open = false;
    juce::AudioIODeviceCallback* _callback = nullptr;
};

// The one device type a test's device manager knows.
class StandInDeviceType : public juce::AudioIODeviceType {
public:
    StandInDeviceType() : AudioIODeviceType("StandIn") {}

    StandInDevice* last = nullptr;

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {"StandIn"}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Any device maps to index 0, the only name offered; null gives -1.
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override
    {
        // Each call makes a new device and overwrites `last`, which does not own it; the caller
        // owns the device.
        return last = new StandInDevice();
    }
};

// A device manager that offers only the stand-in device, so no test opens a real one.
class StandInDeviceManager : public juce::AudioDeviceManager {
public:
    StandInDeviceType* type = nullptr;

    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The array takes ownership of the type; `type` is only a pointer to it and stays null
        // until this runs.
        types.add(type = new StandInDeviceType());
    }
};
