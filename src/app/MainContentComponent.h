#pragma once

// A document window's content: the patch canvas over the whole window, the CPU
// label and the menu button drawn on it, the Save, Save As and Full Screen
// commands, and the document's connection to the audio and MIDI devices.

#include "app/OndrelAudioCallback.h"
#include "app/OndrelDocument.h"
#include "app/OndrelMidiInputCallback.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class OndrelEditorComponent;

class MainContentComponent : public juce::Component, public juce::ApplicationCommandTarget, public juce::Button::Listener {
public:
    enum CommandIDs { save = 1002, saveAs = 1003, fullScreen = 1013 };

    explicit MainContentComponent(std::unique_ptr<OndrelDocument> document);
    ~MainContentComponent() override;

    OndrelDocument& GetDocument() { return *_document; }
    // The window's title from the document's file name.
    void UpdateTitle();
    void ToggleFullScreen();
    // Gives the canvas the keyboard focus, so the editing keys reach its commands.
    void FocusCanvas();
    void ShowMainMenu();

    void paint(juce::Graphics&) override {}
    void resized() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID command, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

    void buttonClicked(juce::Button* button) override;

private:
    // "CPU: n%" from the shared device manager, or that there is no device; it closes a
    // device the window's callback saw lost.
    class CPULoadTimer : public juce::Timer {
    public:
        CPULoadTimer(juce::Label& label, OndrelAudioCallback& callback) : _label(label), _callback(callback) {}
        void timerCallback() override;

    private:
        juce::Label& _label;
        OndrelAudioCallback& _callback;
    };

    void _PlaceCpuLabel();

    juce::Label _cpuLabel{"CPU Load", "CPU: 0%"};
    juce::ImageButton _menuButton{"Menu"};
    std::unique_ptr<OndrelDocument> _document;
    OndrelAudioCallback _audioCallback;
    CPULoadTimer _cpuTimer{_cpuLabel, _audioCallback};
    OndrelMidiInputCallback _midiCallback;
    std::unique_ptr<OndrelEditorComponent> _editorComponent;
    bool _fullScreen = false;
};
