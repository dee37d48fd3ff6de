// The processor linked in directly: the host's MIDI into the engine and the editor,
// blocks of every length, and the state the host keeps.

#include "plugin/OndrelAudioProcessor.h"
#include "plugin/PluginState.h"

#include "audio2/SgIoNodes.h"
#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"

#include "../ondrel/ModelKinds.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace juce {
// The Linux message loop's single step (JUCE's own, used by its plug-in message thread).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Text(const std::optional<std::vector<char>>& bytes)
{
    return bytes ? Text(*bytes) : "(not saved)";
}

// The host's state of the processor, byte for byte.
std::string State(OndrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

class Processor : public testing::Test {
protected:
    // Gate on the left, pitch on the right: a keyboard straight into a speaker.
    void PlayKeyboard()
    {
        keyboard = std::make_shared<SgKeyboardNode>();
        speaker = std::make_shared<SgSpeakerNode>();
        SgNode::Connect(&keyboard->gate, &speaker->left);
        SgNode::Connect(&keyboard->pitch, &speaker->right);
        processor.GetEditor()->GetEnginePatch()->AddNode(speaker);
        processor.GetEditor()->GetEnginePatch()->Compile();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OndrelAudioProcessor processor;
    std::shared_ptr<SgKeyboardNode> keyboard;
    std::shared_ptr<SgSpeakerNode> speaker;
};

juce::MidiBuffer Midi(std::initializer_list<std::pair<int, juce::MidiMessage>> messages)
{
    juce::MidiBuffer buffer;
    for (const auto& [frame, message] : messages)
        buffer.addEvent(message, frame);
    return buffer;
}

} // namespace

TEST_F(Processor, ReportsItsLayout)
{
    EXPECT_EQ(processor.getName(), "Ondrel");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getParameters().size(), 0);
    // Whatever the host asks for: no input, one stereo output.
    juce::AudioProcessor::BusesLayout wide;
    wide.outputBuses.add(juce::AudioChannelSet::discreteChannels(64));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(wide));
    juce::AudioProcessor::BusesLayout withInput;
    withInput.inputBuses.add(juce::AudioChannelSet::stereo());
    withInput.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(processor.checkBusesLayoutSupported(withInput));
}

TEST_F(Processor, MidiReachesTheEngineInTheBlockThatCarriesIt)
{
    PlayKeyboard();
    processor.prepareToPlay(48000, 256);
    juce::AudioBuffer<float> buffer(2, 256);

    // A note-on late in the block sounds from the block's first frame.
    juce::MidiBuffer on = Midi({{100, juce::MidiMessage::noteOn(1, 69, uint8_t(127))}});
    processor.processBlock(buffer, on);
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
    EXPECT_EQ(buffer.getSample(0, 255), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 0), MidiEvent::NoteFrequency(69));

    // A program change is skipped; a note-on of velocity 0 is a note-off.
    juce::MidiBuffer programChange = Midi({{0, juce::MidiMessage::programChange(1, 3)}});
    processor.processBlock(buffer, programChange);
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
    juce::MidiBuffer off = Midi({{100, juce::MidiMessage(0x90, 69, 0)}});
    processor.processBlock(buffer, off);
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
}

TEST_F(Processor, ABlockWithMoreEventsThanItsReserveAllocatesNothing)
{
    PlayKeyboard();
    processor.prepareToPlay(48000, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    // Four times the reserve: a controller every frame after the note.
    const int events = int(4 * MidiEventQueue::Capacity);
    juce::MidiBuffer flood = Midi({{0, juce::MidiMessage::noteOn(1, 69, uint8_t(127))}});
    for (int i = 0; i < events; ++i)
        flood.addEvent(juce::MidiMessage::controllerEvent(1, 7, i % 128), i % 256);
    juce::MidiBuffer few = Midi({{0, juce::MidiMessage::noteOff(1, 69)}});
    processor.processBlock(buffer, few); // the first blocks may set things up
    processor.processBlock(buffer, few);

    const CountAllocations count;
    processor.processBlock(buffer, flood);
    EXPECT_EQ(count.Count(), 0);
    // The events within the reserve still reach the engine in their block.
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 0), MidiEvent::NoteFrequency(69));
}

TEST_F(Processor, LongBlocksAndBlocksBeforePreparationRunInPieces)
{
    PlayKeyboard();
    // Before any preparation, and longer than any prepared size: every frame is written,
    // nothing past the scratch (ASan watches), events with the first piece only.
    for (int frames : {1, OndrelAudioProcessor::DefaultBlockFrames + 1, 3000}) {
        juce::AudioBuffer<float> buffer(2, frames);
        buffer.clear();
        juce::MidiBuffer on = Midi({{0, juce::MidiMessage::noteOn(1, 60, uint8_t(100))}});
        processor.processBlock(buffer, on);
        // The gate carries the velocity, 100 / 127 in single precision.
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(buffer.getSample(0, i), 100 * (1.0f / 127)) << frames << " frame " << i;
        juce::MidiBuffer off = Midi({{0, juce::MidiMessage::noteOff(1, 60)}});
        processor.processBlock(buffer, off);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(buffer.getSample(0, i), 0.0f) << frames << " frame " << i;
    }
    processor.prepareToPlay(44100, 64);
    juce::AudioBuffer<float> buffer(2, 1000);
    juce::MidiBuffer none;
    processor.processBlock(buffer, none);
    EXPECT_EQ(buffer.getSample(0, 999), 0.0f);
}

TEST_F(Processor, TheEditorGetsTheMidiOnTheMessageThread)
{
    auto* node = dynamic_cast<ModelKinds::KnobNode*>(processor.GetEditor()->CreateNode("TestKnob", Vec2(0, 0)));
    ASSERT_NE(node, nullptr);
    node->knob.StartLearning();
    processor.prepareToPlay(48000, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer cc = Midi({{5, juce::MidiMessage::controllerEvent(1, 7, 64)},
                                {9, juce::MidiMessage::programChange(1, 2)}});
    processor.processBlock(buffer, cc);
    EXPECT_NE(node->knob.GetCC(), 7) << "the audio thread never touches the model";

    // The 10 ms timer hands the queued copy over on the message thread.
    const double until = juce::Time::getMillisecondCounterHiRes() + 500;
    while (node->knob.GetCC() != 7 && juce::Time::getMillisecondCounterHiRes() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    EXPECT_EQ(node->knob.GetCC(), 7);
    EXPECT_EQ(node->knob.GetStoredValue(), 0.5f * (node->knob.GetMin() + node->knob.GetMax()));
}

TEST_F(Processor, StateIsTheDocument)
{
    const std::string fresh = State(processor);
    EXPECT_EQ(fresh, Text(processor.GetEditor()->Save()));

    OndrelAudioProcessor other;
    other.setStateInformation(fresh.data(), int(fresh.size()));
    EXPECT_EQ(State(other), fresh);
}

TEST_F(Processor, ARefusedStateIsKeptOnlyOverTheUntouchedFirstDocument)
{
    const std::string loaded = R"({"description": "loaded", "patch": {"nodes": [
        {"type": "Sin", "id": "5d2e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e", "x": 200, "y": 20}]}})";
    const std::string refused = R"({"description": "from a later version", "patch": )";
    struct Case {
        const char* name;
        std::function<void(OndrelAudioProcessor&)> touch;
        bool keepsRefused;
    };
    const Case cases[] = {
        {"untouched", [](OndrelAudioProcessor&) {}, true},
        {"restored by the host",
         [&](OndrelAudioProcessor& p) { p.setStateInformation(loaded.data(), int(loaded.size())); }, false},
        // What the window's Import Patch... does.
        {"imported", [&](OndrelAudioProcessor& p) { p.GetEditor()->Load(loaded.data(), loaded.size()); }, false},
        {"edited",
         [](OndrelAudioProcessor& p) {
             p.GetEditor()->CreateNode("Sin", Vec2(0, 0));
             p.GetEditor()->Commit();
         },
         false},
        // The state carries the history, so the edit can still be redone after a reload.
        {"edited, then undone",
         [](OndrelAudioProcessor& p) {
             p.GetEditor()->CreateNode("Sin", Vec2(0, 0));
             p.GetEditor()->Commit();
             p.GetEditor()->Undo();
         },
         false},
    };
    for (const Case& c : cases) {
        OndrelAudioProcessor instance;
        c.touch(instance);
        const std::string document = State(instance);
        for (int round = 0; round < 2; ++round) {
            instance.setStateInformation(refused.data(), int(refused.size()));
            EXPECT_EQ(State(instance), c.keepsRefused ? refused : document) << c.name << ", round " << round;
            EXPECT_EQ(Text(instance.GetEditor()->Save()), document) << c.name;
        }
    }

    // Kept bytes give way to the document at the first edit.
    processor.setStateInformation(refused.data(), int(refused.size()));
    ASSERT_EQ(State(processor), refused);
    processor.GetEditor()->CreateNode("Sin", Vec2(0, 0));
    EXPECT_EQ(State(processor), Text(processor.GetEditor()->Save()));
    processor.setStateInformation(refused.data(), int(refused.size()));
    EXPECT_EQ(State(processor), Text(processor.GetEditor()->Save()));
}

TEST(PluginStateKeeping, NullEmptyAndHugeStatesAreRefusedOutright)
{
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    PluginState state(*editor);
    const std::string fresh = Text(state.Get());
    const std::string loose = R"({"description": "kept"})";
    EXPECT_FALSE(state.Set(nullptr, 10));
    EXPECT_FALSE(state.Set(loose.data(), 0));
    EXPECT_FALSE(state.Set(loose.data(), -5));
    EXPECT_FALSE(state.Set(loose.data(), int64_t(1) << 32));
    EXPECT_EQ(Text(state.Get()), fresh);
    EXPECT_EQ(editor->GetDescription(), "");
    EXPECT_TRUE(state.Set(loose.data(), int64_t(loose.size())));
    EXPECT_EQ(editor->GetDescription(), "kept");
}
