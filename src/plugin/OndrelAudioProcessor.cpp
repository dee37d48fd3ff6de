/*
 * Runs the engine patch inside a JUCE plug-in. processBlock turns the host's MIDI into events and
 * pushes them to a queue that the 10 ms timer drains into the editor. It runs the patch over
 * interleaved scratch buffers sized by prepareToPlay and copies audio in and out for each piece of
 * the block. The plug-in's state is read and written through PluginState under the message
 * thread's lock.
 */
#include "plugin/OndrelAudioProcessor.h"
#include "plugin/OndrelAudioProcessorEditor.h"

#include "audio2/MidiMessage.h"
#include "audio2/SgPatch.h"
#include "audio2/SgProcessInfo.h"
#include "ondrel/OndrelEditor.h"

#include <algorithm>

namespace {
// JUCE's and the plug-in interface's rate before the host names one.
constexpr double DefaultSampleRate = 44100.0;
}

OndrelAudioProcessor::OndrelAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    startTimer(10);
    _editor = MakeEditor();
    _commandManager = std::make_unique<juce::ApplicationCommandManager>();
    // PluginState is built from the editor, so the editor has to exist first.
    _state = std::make_unique<PluginState>(*_editor);
    _pendingEvents.reserve(MidiEventQueue::Capacity);
    _SizeScratch(DefaultBlockFrames);
}

OndrelAudioProcessor::~OndrelAudioProcessor()
{
    // The timer is stopped first, so no drain of the queue runs while the members are being
    // destroyed.
    stopTimer();
}

bool OndrelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void OndrelAudioProcessor::_SizeScratch(int frames)
{
    // At least one frame, so the piece loop always advances. Samples are interleaved, so each
    // buffer holds frames times channels values.
    _scratchFrames = std::max(frames, 1);
    _inputScratch.assign(size_t(_scratchFrames) * size_t(getTotalNumInputChannels()), 0.0f);
    _outputScratch.assign(size_t(_scratchFrames) * size_t(getTotalNumOutputChannels()), 0.0f);
}

void OndrelAudioProcessor::prepareToPlay(double, int blockSize)
{
    _SizeScratch(blockSize);
}

void OndrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    _pendingEvents.clear();
    for (const juce::MidiMessageMetadata message : midi) {
        // A negative byte count is read as empty rather than cast to a huge size.
        for (const MidiEvent& event : ConvertMidiMessage(message.data, size_t(std::max(message.numBytes, 0)))) {
            _queue.Push(event); // a full queue drops the editor's copy only
            // A block carrying more than the reserve drops the rest rather than allocate here.
            if (_pendingEvents.size() < _pendingEvents.capacity())
                _pendingEvents.push_back(event);
        }
    }

    // The scratch holds the channels the layout promises; a buffer may carry fewer.
    const int frames = buffer.getNumSamples();
    const int inputs = std::min(getTotalNumInputChannels(), buffer.getNumChannels());
    const int outputs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    const size_t inputStride = size_t(getTotalNumInputChannels());
    const size_t outputStride = size_t(getTotalNumOutputChannels());
    const double rate = getSampleRate() > 0 ? getSampleRate() : DefaultSampleRate;
    const std::shared_ptr<SgPatch> patch = _editor->GetEnginePatch();

    // A block longer than the host promised runs in pieces of the prepared size, the
    // events with the first piece. An empty block still runs once, for its events.
    for (int offset = 0; offset == 0 || offset < frames; offset += _scratchFrames) {
        // A 1200-frame block with 512-frame scratch runs as pieces of 512, 512 and 176; an empty
        // block runs as one piece of 0 frames.
        const int count = std::min(_scratchFrames, frames - offset);
        for (int c = 0; c < inputs && count > 0; ++c) {
            const float* in = buffer.getReadPointer(c, offset);
            for (int i = 0; i < count; ++i)
                _inputScratch[size_t(i) * inputStride + size_t(c)] = in[i];
        }
        SgProcessInfo info;
        info.frames = uint64_t(count);
        // The rate is passed as a whole number, so a fractional host rate is truncated.
        info.sampleRate = uint64_t(rate);
        // With no channels, the engine gets null buffers instead of pointers into empty vectors.
        info.input = inputStride ? _inputScratch.data() : nullptr;
        info.inputChannels = inputStride;
        info.output = outputStride ? _outputScratch.data() : nullptr;
        info.outputChannels = outputStride;
        if (offset == 0 && !_pendingEvents.empty()) {
            info.events = _pendingEvents.data();
            info.eventCount = _pendingEvents.size();
        }
        patch->Process(info);
        for (int c = 0; c < outputs && count > 0; ++c) {
            float* out = buffer.getWritePointer(c, offset);
            for (int i = 0; i < count; ++i)
                out[i] = _outputScratch[size_t(i) * outputStride + size_t(c)];
        }
    }
    // Channels the scratch did not fill are silenced.
    for (int c = outputs; c < buffer.getNumChannels(); ++c)
        buffer.clear(c, 0, frames);
}

void OndrelAudioProcessor::timerCallback()
{
    // On the message thread, every event queued since the last tick is handed to the editor.
    _queue.ConsumeAll([this](const MidiEvent& event) { _editor->ProcessMidi(event); });
}

void OndrelAudioProcessor::getStateInformation(juce::MemoryBlock& block)
{
    const juce::MessageManagerLock lock;
    const std::vector<char> bytes = _state->Get();
    block.replaceAll(bytes.data(), bytes.size());
}

void OndrelAudioProcessor::setStateInformation(const void* data, int size)
{
    const juce::MessageManagerLock lock;
    _state->Set(data, size);
}

juce::AudioProcessorEditor* OndrelAudioProcessor::createEditor()
{
    // The host owns the returned window.
    return new OndrelAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's entry point; each call makes a new plug-in instance.
    return new OndrelAudioProcessor();
}
