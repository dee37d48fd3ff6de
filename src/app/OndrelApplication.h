#pragma once

// The stand-alone program: its settings, commands and menus, the shared audio
// device manager, the document windows, the welcome window and the examples.

#include "app/CommandLine.h"
#include "app/DocumentWindows.h"
#include "app/ExampleMenu.h"
#include "app/MainContentComponent.h"
#include "app/OndrelWelcomeComponent.h"
#include "editor/KeyboardFocus.h"
#include "editor/NativeDialogWindow.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/QueuedWindowEvents.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// JUCEApplication is already the command target of the application's commands.
class OndrelApplication : public juce::JUCEApplication {
public:
    enum CommandIDs { newPatch = 1000, open = 1001, audioSettings = 1010, welcome = 1015 };

    // A document window; closing it asks to save, and closing the last one quits.
    class MainWindow : public juce::DocumentWindow, public DocumentWindows::Window {
    public:
        // Made hidden: shown once the program's list of windows holds it.
        explicit MainWindow(std::unique_ptr<OndrelDocument> document);
        void Show();
        OndrelDocument& GetDocument() override;
        void BringToFront() override;
        MainContentComponent& GetContent();
        void closeButtonPressed() override;
        // The window takes the keyboard focus when it opens or becomes active, and
        // passes it on to the canvas: the editing keys reach their commands only there.
        void focusGained(FocusChangeType cause) override;
        void visibilityChanged() override;
    };

    // The welcome screen's window: closing it, by button or Escape, hides it, and
    // quits when no document is open. The program's command keys work in it.
    class WelcomeWindow : public NativeDialogWindow {
    public:
        // Its title, also the name of the command that shows it.
        static constexpr const char* title = "Welcome to Ondrel";

        explicit WelcomeWindow(juce::Component& content);
        void closeButtonPressed() override;
        bool escapeKeyPressed() override;
        void visibilityChanged() override;
    };

    OndrelApplication();
    ~OndrelApplication() override;

    static OndrelApplication& Get();
    // The one device manager of the process, made on first use.
    static juce::AudioDeviceManager& GetAudioDeviceManager();

    const juce::String getApplicationName() override { return "Ondrel"; }
    const juce::String getApplicationVersion() override { return "3.3"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;

    void GetFileMenu(juce::PopupMenu& menu);
    void GetEditMenu(juce::PopupMenu& menu);
    void GetWindowMenu(juce::PopupMenu& menu);
    void AddExamplesMenu(juce::PopupMenu& menu);
    void OpenExample(int id);

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID command, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

    juce::ApplicationCommandManager& GetCommandManager() { return *_commandManager; }
    DocumentWindows& GetWindows() { return _windows; }

    void NewDocumentWindow();
    void OpenDocument();
    // Brings the window that has the file open to the front, or else opens the file in a
    // window of its own, with JUCE's alert when it cannot be loaded; `opened` is told
    // whether a window shows it.
    void OpenFile(const juce::File& file, std::function<void(bool opened)> opened);
    // A document that loading cut down opens as an untitled copy, with a notice saying so.
    void ShowDocumentWindow(std::unique_ptr<OndrelDocument> document);
    static constexpr const char* untitledCopyNotice = "Opened as an untitled copy";
    void ShowAudioSettings();
    void ShowWelcomeWindow();
    // Asks the window's document to save if needed, then closes it; quits after the last.
    void CloseWindow(MainWindow& window);

    bool GetShowWelcomeWindow();
    void SetShowWelcomeWindow(bool show);

private:
    void _OpenCommandLine(std::vector<CommandLineFile> files, bool anyOpened);

    // For every window of the program, the welcome window and dialogs included.
    juce::SharedResourcePointer<QueuedWindowEventWatch> _queuedWindowEvents;
    juce::SharedResourcePointer<KeyboardFocus> _keyboardFocus;
    std::unique_ptr<juce::ApplicationCommandManager> _commandManager;
    juce::ApplicationProperties _settings;
    OndrelLookAndFeel _lookAndFeel;
    DocumentWindows _windows;
    std::unique_ptr<OndrelWelcomeComponent> _welcomeComponent;
    std::unique_ptr<WelcomeWindow> _welcomeWindow;
    ExampleMenu _examples;
    juce::Component::SafePointer<juce::DialogWindow> _audioSettingsDialog;
    // The open dialog, which belongs to no window; it ends when the program does.
    FileDialog _openDialog;
    // From a quit until it is cancelled.
    bool _quitAsked = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(OndrelApplication)
};
