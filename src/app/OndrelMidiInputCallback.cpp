/*
 * Turns each incoming raw MIDI message into records. Each record is pushed to the audio callback's
 * queue, when one is set, and posted to the message thread for the editor's ProcessMidi. Posted
 * calls hold only weak pointers, so neither the editor nor this callback is kept alive by them.
 */
#include "app/OndrelMidiInputCallback.h"

#include "audio2/MidiMessage.h"
#include "ondrel/OndrelEditor.h"

#include <algorithm>

OndrelMidiInputCallback::OndrelMidiInputCallback() = default;

OndrelMidiInputCallback::~OndrelMidiInputCallback() = default;

void OndrelMidiInputCallback::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    // A negative size reported by JUCE is taken as 0 bytes.
    MidiRecords records = ConvertMidiMessage(message.getRawData(), size_t(std::max(size, 0)));
    for (const MidiEvent& event : records) {
        // A full queue drops the record for the engine; the editor still gets it.
        if (_audio)
            _audio->GetQueue().Push(event);
        // The posted call holds weak copies, so it neither keeps the editor alive nor touches this
        // object.
        std::weak_ptr<int> alive = _alive;
        std::weak_ptr<OndrelEditor> editor = _editor;
        juce::MessageManager::callAsync([alive, editor, event] {
            // _alive dies with this callback, so a call that arrives later ends here.
            if (alive.expired())
                return;
            if (std::shared_ptr<OndrelEditor> target = editor.lock())
                target->ProcessMidi(event);
        });
    }
}
