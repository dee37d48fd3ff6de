#pragma once

// The plug-in's processor: one patch document per plug-in instance. It runs the
// document's engine patch on the host's audio thread with the host's MIDI, hands the
// MIDI on to the editor on the message thread, and saves and restores the document as
// the plug-in's state.

#include "audio2/MidiEvent.h"
#include "audio2/MidiEventQueue.h"
#include "plugin/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class OndrelEditor;

class OndrelAudioProcessor : public juce::AudioProcessor, private juce::Timer {
public:
    OndrelAudioProcessor();
    ~OndrelAudioProcessor() override;

    const juce::String getName() const override { return "Ondrel"; }
    // Model thread: sizes the scratch for blocks of up to `blockSize` frames.
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    // No input bus and one stereo output, whatever the host asks for.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    // Audio thread only; no allocation unless a block carries more than 1024 MIDI events.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // Any thread: both take the message thread's lock, as hosts call them on their own threads.
    void getStateInformation(juce::MemoryBlock& block) override;
    void setStateInformation(const void* data, int size) override;

    // For the plug-in window: the document's editor and the commands of every window.
    std::shared_ptr<OndrelEditor> GetEditor() const { return _editor; }
    juce::ApplicationCommandManager& GetCommandManager() { return *_commandManager; }

    // Frames per piece of a block, the scratch's size; blocks before preparation run in
    // pieces of this many frames.
    static constexpr int DefaultBlockFrames = 512;

private:
    void timerCallback() override;
    void _SizeScratch(int frames);

    std::shared_ptr<OndrelEditor> _editor;
    std::unique_ptr<juce::ApplicationCommandManager> _commandManager;
    std::unique_ptr<PluginState> _state;
    std::vector<float> _inputScratch;
    std::vector<float> _outputScratch;
    int _scratchFrames = 0;
    // The audio thread pushes, the 10 ms timer on the message thread drains.
    MidiEventQueue _queue;
    std::vector<MidiEvent> _pendingEvents;
};
