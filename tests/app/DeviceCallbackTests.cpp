// The device callbacks on a stand-in device: the rate and the blocks the patch sees, the
// MIDI that reaches the engine and the editor, and several windows on one device.

#include "StandInDevice.h"
#include "app/OndrelAudioCallback.h"
#include "app/OndrelMidiInputCallback.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce {
// JUCE's own step of its message loop on Linux; the tests deliver posted calls with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

// A trigger on note 10 that also keeps every record the editor hands it.
class MidiProbe : public OndrelNode {
public:
    MidiProbe(OndrelPatch* patch, UUID id) : OndrelNode(patch, id)
    {
        _engine->_note = 10;
        BindEnginePorts(_engine);
    }
    std::string GetType() override { return "TestMidiProbe"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_trigger}; }
    void ProcessMidi(const MidiEvent& event) override { received.push_back(event); }

    std::vector<MidiEvent> received;

private:
    OndrelOutput _trigger{this, "trigger", Vec2(80, 20)};
    std::shared_ptr<SgTriggerNode> _engine = std::make_shared<SgTriggerNode>();
};
OndrelNodeRegistration<MidiProbe> probeRegistration("TestMidiProbe");

class JuceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override
    {
        juce::MessageManager::deleteInstance();
        juce::DeletedAtShutdown::deleteAll();
    }
};
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

void DeliverPostedCalls()
{
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
}

// One window: an editor and its two callbacks, set up in the window's order.
struct Window {
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    OndrelAudioCallback audio;
    OndrelMidiInputCallback midi;

    Window()
    {
        midi.SetEditor(editor);
        audio.SetEnginePatch(editor->GetEnginePatch());
        midi.SetAudioCallback(&audio);
    }
    OndrelNode* Make(const std::string& type) { return editor->GetRootPatch()->CreateNode(type, NewUUID()); }
    static void Wire(OndrelNode* from, int output, OndrelNode* to, int input)
    {
        to->GetInputs().at(size_t(input))->Connect(from->GetOutputs().at(size_t(output)), false);
    }
    OndrelNode* Constant(float value)
    {
        OndrelNode* constant = Make("Constant");
        dynamic_cast<OndrelKnob*>(constant->GetInputs().at(0))->SetValueNow(value);
        return constant;
    }
    // A constant of the given value into both speaker inputs.
    void ConstantIntoSpeaker(float value)
    {
        OndrelNode* constant = Constant(value);
        OndrelNode* speaker = Make("Speaker");
        Wire(constant, 0, speaker, 0);
        Wire(constant, 0, speaker, 1);
        editor->Update();
    }
    // The probe's trigger into one speaker input and a constant of the given value into the other.
    MidiProbe* ProbeAndConstant(int probeInput, float value)
    {
        auto* probe = dynamic_cast<MidiProbe*>(Make("TestMidiProbe"));
        OndrelNode* constant = Constant(value);
        OndrelNode* speaker = Make("Speaker");
        Wire(probe, 0, speaker, probeInput);
        Wire(constant, 0, speaker, 1 - probeInput);
        editor->Update();
        return probe;
    }
};

StandInDevice& Opened(StandInDevice& device, int inputs, int outputs, int frames, double rate = 48000)
{
    juce::BigInteger in, out;
    in.setRange(0, inputs, true);
    out.setRange(0, outputs, true);
    device.open(in, out, rate, frames);
    return device;
}

} // namespace

TEST(DeviceCallback, FirstBlockSeesTheRateAndAConstantReachesBothOutputs)
{
    Window window;
    OndrelNode* rate = window.Make("SampleRate");
    OndrelNode* speaker = window.Make("Speaker");
    Window::Wire(rate, 0, speaker, 0);
    window.editor->Update();

    StandInDevice device;
    Opened(device, 0, 2, 256, 48000.7); // a rate is truncated to whole hertz
    EXPECT_EQ(window.audio.GetSampleRate(), 0u);
    device.start(&window.audio);
    EXPECT_EQ(window.audio.GetSampleRate(), 48000u);
    // No input channels: the block still runs.
    auto out = device.RunBlock(256);
    EXPECT_EQ(out[0][0], 48000.0f);
    EXPECT_EQ(out[0][255], 48000.0f);
    EXPECT_EQ(out[1][0], 0.0f);

    Window constant;
    constant.ConstantIntoSpeaker(0.375f);
    StandInDevice second;
    Opened(second, 2, 2, 256).start(&constant.audio);
    out = second.RunBlock(256, [](int c, int i) { return float(c + i); });
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][i], 0.375f) << i;
        ASSERT_EQ(out[1][i], 0.375f) << i;
    }
}

TEST(DeviceCallback, LongBlocksOnManyChannelsStayInsideTheScratch)
{
    Window window;
    OndrelNode* mic = window.Make("Mic");
    OndrelNode* speaker = window.Make("Speaker");
    Window::Wire(mic, 0, speaker, 0);
    Window::Wire(mic, 1, speaker, 1);
    window.editor->Update();
    auto input = [](int c, int i) { return float(c * 10000 + i); };

    StandInDevice device;
    Opened(device, 64, 64, 8192).start(&window.audio);
    auto out = device.RunBlock(8192, input);
    for (size_t i = 0; i < 8192; ++i) {
        ASSERT_EQ(out[0][i], float(i)) << i;
        ASSERT_EQ(out[1][i], float(10000 + i)) << i;
        ASSERT_EQ(out[63][i], 0.0f) << i;
    }

    // A block longer than the device announced runs in pieces of the announced size.
    StandInDevice small;
    Opened(small, 2, 2, 64).start(&window.audio);
    out = small.RunBlock(1000, input);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[0][i], float(i)) << i;
        ASSERT_EQ(out[1][i], float(10000 + i)) << i;
    }
    // More channels than the device announced run in pieces the scratch holds.
    juce::AudioIODeviceCallback& callback = window.audio;
    std::vector<std::vector<float>> in(8, std::vector<float>(64)), wide(8, std::vector<float>(64, -99.0f));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (size_t c = 0; c < 8; ++c) {
        for (size_t i = 0; i < 64; ++i)
            in[c][i] = input(int(c), int(i));
        ins.push_back(in[c].data());
        outs.push_back(wide[c].data());
    }
    callback.audioDeviceIOCallbackWithContext(ins.data(), 8, outs.data(), 8, 64, {});
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(wide[0][i], float(i)) << i;
        ASSERT_EQ(wide[1][i], float(10000 + i)) << i;
        for (size_t c = 2; c < 8; ++c)
            ASSERT_EQ(wide[c][i], 0.0f) << c << " " << i;
    }
}

TEST(DeviceCallback, MidiWhileStoppedReachesTheEditorAndTheFirstBlockAfterRestart)
{
    Window window;
    auto* probe = dynamic_cast<MidiProbe*>(window.Make("TestMidiProbe"));
    ASSERT_NE(probe, nullptr);
    OndrelNode* speaker = window.Make("Speaker");
    Window::Wire(probe, 0, speaker, 0);
    window.editor->Update();

    // 1,023 notes the trigger ignores, then note 10 on, then (the 1,025th) note 10 off.
    for (int i = 0; i < 1023; ++i)
        window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 5, juce::uint8(100)));
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(2, 10, juce::uint8(127)));
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOff(2, 10));
    DeliverPostedCalls();
    ASSERT_EQ(probe->received.size(), 1025u);
    EXPECT_EQ(probe->received[1023].type, MidiEvent::NoteOn);
    EXPECT_EQ(probe->received[1023].channel, 2);
    EXPECT_EQ(probe->received[1023].velocity, 1.0);
    EXPECT_EQ(probe->received[1024].type, MidiEvent::NoteOff);

    // The engine got the first 1,024: the note is still held.
    StandInDevice device;
    Opened(device, 0, 2, 64).start(&window.audio);
    auto out = device.RunBlock(64);
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[0][63], 1.0f);
    // Now the queue has room again, and the next block carries the release.
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOff(2, 10));
    out = device.RunBlock(64);
    EXPECT_EQ(out[0][0], 0.0f);
    DeliverPostedCalls();

    // A host's stop releases held notes: "All Notes Off" gives its controller and an all-off record.
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::allNotesOff(3));
    // Messages that make no records reach nobody.
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::programChange(1, 4));
    window.midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::midiClock());
    probe->received.clear();
    DeliverPostedCalls();
    ASSERT_EQ(probe->received.size(), 3u); // the burst start, the controller, the all-off
    EXPECT_EQ(probe->received[0].type, MidiEvent::BeginCC);
    EXPECT_EQ(probe->received[1].type, MidiEvent::CC);
    EXPECT_EQ(probe->received[1].number, 123);
    EXPECT_EQ(probe->received[2].type, MidiEvent::AllOff);
    EXPECT_EQ(probe->received[2].channel, 3);
}

TEST(DeviceCallback, PostedMidiDoesNothingOnceTheWindowIsGone)
{
    auto window = std::make_unique<Window>();
    auto* probe = dynamic_cast<MidiProbe*>(window->Make("TestMidiProbe"));
    std::shared_ptr<OndrelEditor> keep = window->editor;
    window->midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, juce::uint8(64)));
    window.reset();
    DeliverPostedCalls();
    EXPECT_TRUE(probe->received.empty());
}

TEST(DeviceCallback, TwoWindowsOnOneDeviceBothHearEveryNoteAndSum)
{
    StandInDeviceManager manager;
    // The empty error of initialise says nothing: the device is checked.
    manager.initialise(2, 2, nullptr, false, "StandIn", nullptr);
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    ASSERT_NE(manager.type, nullptr);
    StandInDevice* device = manager.type->last;
    ASSERT_NE(device, nullptr);

    // Each window's trigger on its own side, so that each engine shows on its own channel.
    Window first, second;
    MidiProbe* firstProbe = first.ProbeAndConstant(0, 0.5f);
    MidiProbe* secondProbe = second.ProbeAndConstant(1, 0.25f);
    for (Window* window : {&first, &second}) {
        manager.addAudioCallback(&window->audio);
        manager.addMidiInputDeviceCallback({}, &window->midi);
    }
    EXPECT_EQ(first.audio.GetSampleRate(), 48000u);
    EXPECT_EQ(second.audio.GetSampleRate(), 48000u);
    auto out = device->RunBlock(256);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][i], 0.25f) << i;
        ASSERT_EQ(out[1][i], 0.5f) << i;
    }

    // The manager hands each message of an enabled input to every callback registered under
    // the empty name, in turn, on the MIDI input thread. A JUCE MIDI input cannot be made
    // without a real port, so that thread's hand-out is done here.
    std::thread midiThread([&] {
        for (Window* window : {&first, &second})
            window->midi.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 10, juce::uint8(127)));
    });
    midiThread.join();
    out = device->RunBlock(256);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][i], 1.25f) << i;
        ASSERT_EQ(out[1][i], 1.5f) << i;
    }
    DeliverPostedCalls();
    for (MidiProbe* probe : {firstProbe, secondProbe}) {
        ASSERT_EQ(probe->received.size(), 1u);
        EXPECT_EQ(probe->received[0].type, MidiEvent::NoteOn);
        EXPECT_EQ(probe->received[0].number, 10);
        EXPECT_EQ(probe->received[0].velocity, 1.0);
    }

    for (Window* window : {&first, &second}) {
        manager.removeMidiInputDeviceCallback({}, &window->midi);
        manager.removeAudioCallback(&window->audio);
    }
    out = device->RunBlock(16);
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_EQ(out[1][0], 0.0f);
}

// A device is lost when it stops by itself (off the message thread, as JACK's does when its
// server goes away), reports an error, or starts with no rate; the device manager's own stops
// and restarts, on the message thread, lose nothing.
TEST(DeviceCallback, ADeviceThatStopsByItselfOrFailsIsLost)
{
    const auto onAnotherThread = [](const std::function<void()>& call) { std::thread(call).join(); };
    struct Case {
        const char* name;
        std::function<void(StandInDevice&, OndrelAudioCallback&)> happen;
        bool lost;
    };
    const Case cases[] = {
        {"stopped on the message thread", [](StandInDevice& device, OndrelAudioCallback&) { device.stop(); }, false},
        {"stopped and started again on the message thread",
         [](StandInDevice& device, OndrelAudioCallback& callback) {
             device.stop();
             device.start(&callback);
         },
         false},
        {"stopped on another thread",
         [&](StandInDevice& device, OndrelAudioCallback&) { onAnotherThread([&] { device.stop(); }); }, true},
        {"an error on another thread",
         [&](StandInDevice&, OndrelAudioCallback& callback) {
             onAnotherThread([&] { callback.audioDeviceError("gone"); });
         },
         true},
        {"started again with no rate",
         [](StandInDevice& device, OndrelAudioCallback& callback) {
             // What JUCE's JACK device reports once its server has gone.
             struct NoRate : StandInDevice {
                 double getCurrentSampleRate() override { return 0; }
             } noRate;
             device.stop();
             Opened(noRate, 0, 2, 256).start(&callback);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        StandInDevice device;
        Opened(device, 0, 2, 256).start(&window.audio);
        EXPECT_FALSE(window.audio.TakeDeviceLost());
        c.happen(device, window.audio);
        EXPECT_EQ(window.audio.TakeDeviceLost(), c.lost);
        // Told once.
        EXPECT_FALSE(window.audio.TakeDeviceLost());
    }
}
