#pragma once

// Every file dialog of the program and the plug-in. The desktop's own (zenity, or kdialog)
// when one is on PATH as the dialog opens, else JUCE's. The desktop's runs as a child
// process of its own group; while it is up the program's windows take no input, as under
// JUCE's own modal dialog, and it ends (killed and reaped) with the dialog object, which
// its window or editor owns, and with the program however it ends. The program's working folder
// and environment stay as they are.
// Message thread only.

#include "ModalOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileDialogRequest {
    enum class Purpose { Open, Save };

    Purpose purpose = Purpose::Open;
    juce::String title;
    juce::File folder;  // where it starts
    juce::String name;  // a save's name field as it starts; may be empty
    // The title of the alert that refuses an answer naming no file that can be used.
    juce::String refusalTitle;
    // The window it is asked from: the desktop's dialog stays in front of it.
    juce::Component* over = nullptr;
};

class FileDialog {
public:
    // What the dialog opens (an alert, the overwrite question) is marked as the owner's
    // when there is one.
    explicit FileDialog(ModalOwner* owner = nullptr);
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Shows the dialog. `chosen` gets the file, or none when the user cancelled or the
    // answer was refused (with an alert naming it). A save's file has the patch files'
    // extension added when the name typed has none, and when a file of that name exists
    // the user has agreed to replace it. `chosen` is not called once this object is gone.
    void Launch(const FileDialogRequest& request, std::function<void(const juce::File&)> chosen);

    // Ends the dialog if one is up, at once (the desktop's has its process killed and
    // reaped), and `chosen` is not called.
    void Close();

private:
    void _Accept(const FileDialogRequest& request, const juce::File& file,
                 const std::function<void(const juce::File&)>& chosen);
    void _Refuse(const juce::String& title, const juce::String& text);
    // What opens while it is held is marked as the owner's.
    std::optional<ModalOwner::Opening> _Opening();

    ModalOwner* _owner;
    // JUCE's dialog, or the component that stands for the desktop's, while it is up.
    juce::Component::SafePointer<juce::Component> _chooser, _native;
    // Callbacks that outlive this object (the modal manager's, an alert's) check it.
    std::shared_ptr<FileDialog*> _alive;
};

// The desktop's file dialog program on PATH as it is now: kdialog in a KDE session or
// where there is no zenity, else zenity; empty when neither is there.
std::string FindDesktopFileDialog();

// The command line and the environment of the desktop's dialog `program` (its full path).
struct DesktopDialogCommand {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};
DesktopDialogCommand MakeDesktopDialogCommand(const std::string& program, const FileDialogRequest& request,
                                              unsigned long parentWindow, const std::vector<std::string>& environment);

// The file named by what the desktop's dialog printed, or why it is refused: an answer
// that is not UTF-8, not a full path ("(null)", a relative name), longer than any path, or
// (to open) names no file, or (to save) names no folder.
struct DesktopDialogAnswer {
    juce::File file;       // none when cancelled or refused
    juce::String refusal;  // empty unless refused
};
DesktopDialogAnswer ReadDesktopDialogAnswer(const std::string& printed, FileDialogRequest::Purpose purpose);
