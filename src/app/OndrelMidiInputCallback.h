#pragma once

// The MIDI callback of one document window: it turns each incoming message into records
// for the window's audio callback and posts a copy to the message thread for the editor.

#include "app/OndrelAudioCallback.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class OndrelEditor;

class OndrelMidiInputCallback : public juce::MidiInputCallback {
public:
    OndrelMidiInputCallback();
    ~OndrelMidiInputCallback() override;

    // Set once each, before the callback is registered.
    void SetEditor(std::shared_ptr<OndrelEditor> editor) { _editor = std::move(editor); }
    void SetAudioCallback(OndrelAudioCallback* audio) { _audio = audio; }

    // Every enabled input alike: the source is not looked at. MIDI input thread; allocates
    // the message-thread call.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    std::shared_ptr<OndrelEditor> _editor;
    OndrelAudioCallback* _audio = nullptr;
    // Calls posted to the message thread hold this weakly: once the window has gone with
    // its callback, they do nothing.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
