#pragma once

// The plug-in's window content, shown by the host in its own window: the patch editor
// of the processor's document, a corner grip that resizes it down to 320 x 240, and a
// menu button with Import Patch..., Export Patch..., Insert Patch... and the View
// commands. The document, its history and the command manager live in the processor:
// closing and reopening the window keeps them.

#include "editor/FileDialog.h"
#include "editor/ModalOwner.h"
#include "ondrel/LoadOmissions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class OndrelAudioProcessor;
class OndrelEditorComponent;
struct SharedPluginLook;

namespace PluginCommand {
enum : juce::CommandID {
    ImportPatch = 1016,
    ExportPatch = 1017,
};
} // namespace PluginCommand

class OndrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::ApplicationCommandTarget,
                                   public juce::Button::Listener {
public:
    static constexpr int MinimumWidth = 320, MinimumHeight = 240;
    static constexpr int StartWidth = 1024, StartHeight = 768;
    static constexpr const char* leftOutNotice = LeftOutNoticeTitle;

    explicit OndrelAudioProcessorEditor(OndrelAudioProcessor& processor);
    ~OndrelAudioProcessorEditor() override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& invocation) override;

    void buttonClicked(juce::Button* button) override;

    // The menu button's menu: the two patch-file commands, Insert Patch... and View.
    juce::PopupMenu MakeMenu();
    OndrelEditorComponent& GetEditorComponent() { return *_editorComponent; }
    juce::ImageButton& GetMenuButton() { return _menuButton; }
    juce::ResizableCornerComponent& GetResizer() { return *_resizer; }

private:
    void _ImportPatch();
    void _ExportPatch();
    // After an import that left part of the file out, a notice saying what.
    void _TellWhatWasLeftOut(const juce::File& file);

    OndrelAudioProcessor& _processor;
    // One look for every window of the loaded plug-in, made the default while any is open.
    juce::SharedResourcePointer<SharedPluginLook> _look;
    std::unique_ptr<OndrelEditorComponent> _editorComponent;
    juce::ComponentBoundsConstrainer _constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> _resizer;
    juce::ImageButton _menuButton{"Menu"};
    // What the window opened (its menu, dialogs and alerts), ended when it closes.
    ModalOwner _modals{*this};
    FileDialog _fileDialog{&_modals};
};
