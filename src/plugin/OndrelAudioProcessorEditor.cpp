/*
 * Builds the plug-in window around the shared editor component, and adds the plug-in's own
 * commands for importing and exporting patch files from a menu button. Both the component and the
 * window register with the processor's command manager, and the component is asked first. The
 * destructor undoes each of these links before the members go. File commands run through
 * asynchronous dialogs; their callbacks load or save through the processor's editor and report
 * failures in message boxes.
 */
#include "plugin/OndrelAudioProcessorEditor.h"

#include "editor/EditorCommands.h"
#include "editor/FileDialogFolder.h"
#include "editor/OndrelEditorComponent.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/ResourceImage.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"
#include "plugin/OndrelAudioProcessor.h"

namespace {

void ShowFailure(ModalOwner& owner, const char* title, const std::string& failure)
{
    // The box is asynchronous, so the call returns at once; the failure text is read as UTF-8.
    const ModalOwner::Opening opening(owner);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                           juce::String::fromUTF8(failure.c_str()));
}

} // namespace

// Made with the first window of the loaded plug-in and deleted with the last, so two
// instances never fight over JUCE's default look, and the default is reset before the
// look it points to goes.
struct SharedPluginLook {
    SharedPluginLook() { juce::Desktop::getInstance().setDefaultLookAndFeel(&look); }
    ~SharedPluginLook() { juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr); }
    // The member is built before the constructor body runs, so the default look never points at an
    // unbuilt object.
    OndrelLookAndFeel look;
};

OndrelAudioProcessorEditor::OndrelAudioProcessorEditor(OndrelAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), _processor(processor)
{
    juce::ApplicationCommandManager& commands = _processor.GetCommandManager();
    _editorComponent = std::make_unique<OndrelEditorComponent>(_processor.GetEditor());
    // Registering both targets puts the editor's commands and the plug-in's commands into the one
    // manager, so menus and keys can reach either.
    commands.registerAllCommandsForTarget(_editorComponent.get());
    commands.registerAllCommandsForTarget(this);
    commands.setFirstCommandTarget(_editorComponent.get());
    addAndMakeVisible(*_editorComponent);
    // The host's window has no key mappings of its own: the window listens for the
    // commands' keys itself.
    addKeyListener(commands.getKeyMappings());
    setWantsKeyboardFocus(true);
    // The other instances' windows stay usable while a dialog of this one is up.
    ModalOwner::KeepDialogsTo(*this);

    _constrainer.setMinimumSize(MinimumWidth, MinimumHeight);
    // The window's own limits are the grip's: hosts that resize windows see them too.
    setConstrainer(&_constrainer);
    _resizer = std::make_unique<juce::ResizableCornerComponent>(this, &_constrainer);
    _editorComponent->addAndMakeVisible(*_resizer);

    const juce::Image image = ResourceImage("Menu_png");
    // The image is drawn at 70% opacity at rest and at full opacity under the mouse and when
    // pressed; clicks where the image's alpha is below 0.1 fall through.
    _menuButton.setImages(false, true, true, image, 0.7f, {}, image, 1.0f, {}, image, 1.0f, {}, 0.1f);
    _menuButton.setTriggeredOnMouseDown(true);
    _menuButton.addListener(this);
    _menuButton.setBounds(10, 10, 64, 64);
    _editorComponent->addAndMakeVisible(_menuButton);

    // Sized last, because setSize calls resized, which needs the component and the grip to exist.
    setSize(StartWidth, StartHeight);
}

OndrelAudioProcessorEditor::~OndrelAudioProcessorEditor()
{
    _modals.EndAll();
    juce::ApplicationCommandManager& commands = _processor.GetCommandManager();
    // Without this, the manager would keep pointing at a component that is about to be deleted.
    commands.setFirstCommandTarget(nullptr);
    removeKeyListener(commands.getKeyMappings());
    _menuButton.removeListener(this);
    setConstrainer(nullptr);
    // The grip and the menu button are detached from the component before either is destroyed.
    if (_editorComponent)
        _editorComponent->removeAllChildren();
    removeAllChildren();
    // The grip goes before the component it is a child of.
    _resizer.reset();
    _editorComponent.reset();
}

void OndrelAudioProcessorEditor::resized()
{
    if (!_editorComponent)
        return;
    // The component keeps its position and fills the window's size; the grip takes the 16 by 16
    // square at the bottom right.
    _editorComponent->setBounds(_editorComponent->getX(), _editorComponent->getY(), getWidth(), getHeight());
    _resizer->setBounds(getWidth() - 16, getHeight() - 16, 16, 16);
}

juce::ApplicationCommandTarget* OndrelAudioProcessorEditor::getNextCommandTarget()
{
    // Commands this window does not handle go to its nearest ancestor that is a command target.
    return findFirstTargetParentComponent();
}

void OndrelAudioProcessorEditor::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(PluginCommand::ImportPatch, PluginCommand::ExportPatch);
}

void OndrelAudioProcessorEditor::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id == PluginCommand::ImportPatch)
        info.setInfo("Import Patch...", "Import a patch file", "Editing", 0);
    else if (id == PluginCommand::ExportPatch)
        info.setInfo("Export Patch...", "Export a patch file", "Editing", 0);
}

// Returns false for any other command, so the manager can try the next target.
bool OndrelAudioProcessorEditor::perform(const InvocationInfo& invocation)
{
    if (invocation.commandID == PluginCommand::ImportPatch)
        _ImportPatch();
    else if (invocation.commandID == PluginCommand::ExportPatch)
        _ExportPatch();
    else
        return false;
    return true;
}

// Items take their names and keys from the command manager. Import, export and insert come first;
// zooming and leaving a sub-patch sit in a View submenu.
juce::PopupMenu OndrelAudioProcessorEditor::MakeMenu()
{
    juce::ApplicationCommandManager* commands = &_processor.GetCommandManager();
    juce::PopupMenu menu;
    menu.addCommandItem(commands, PluginCommand::ImportPatch);
    menu.addCommandItem(commands, PluginCommand::ExportPatch);
    menu.addCommandItem(commands, EditorCommand::InsertPatch);
    juce::PopupMenu view;
    view.addCommandItem(commands, EditorCommand::ZoomIn);
    view.addCommandItem(commands, EditorCommand::ZoomOut);
    view.addSeparator();
    view.addCommandItem(commands, EditorCommand::ExitSubPatch);
    menu.addSubMenu("View", view);
    return menu;
}

void OndrelAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    if (button == &_menuButton) {
        const ModalOwner::Opening opening(_modals);
        // The menu opens asynchronously below the button, and the handler returns at once.
        MakeMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&_menuButton));
    }
}

void OndrelAudioProcessorEditor::_ImportPatch()
{
    FileDialogRequest request;
    request.title = "Please select a patch to import...";
    request.folder = FileDialogFolder();
    request.refusalTitle = "Couldn't load file";
    request.over = this;
    _fileDialog.Launch(request, [this](const juce::File& file) {
        // An empty file means the dialog was cancelled.
        if (file == juce::File())
            return;
        // An unreadable file or one without a document changes nothing.
        std::string failure;
        // A successful load is followed by a notice of anything the load had to leave out.
        if (!LoadPatchFile(*_processor.GetEditor(), file.getFullPathName().toStdString(), &failure))
            ShowFailure(_modals, "Couldn't load file", failure);
        else
            _TellWhatWasLeftOut(file);
    });
}

void OndrelAudioProcessorEditor::_ExportPatch()
{
    FileDialogRequest request;
    request.purpose = FileDialogRequest::Purpose::Save;
    request.title = "Please select a location...";
    request.folder = FileDialogFolder();
    request.refusalTitle = "Couldn't save file";
    request.over = this;
    _fileDialog.Launch(request, [this](const juce::File& file) {
        std::string failure;
        // A cancelled dialog saves nothing and shows nothing.
        if (file != juce::File() &&
            !SavePatchFile(*_processor.GetEditor(), file.getFullPathName().toStdString(), &failure))
            ShowFailure(_modals, "Couldn't save file", failure);
    });
}

void OndrelAudioProcessorEditor::_TellWhatWasLeftOut(const juce::File& file)
{
    const LoadOmissions& omissions = _processor.GetEditor()->GetLoadOmissions();
    const std::string leftOut = DescribeOmissions(omissions, file.getFileName().toStdString());
    // A load that kept everything shows no notice.
    if (leftOut.empty())
        return;
    const ModalOwner::Opening opening(_modals);
    // The notice names what was left out and what exporting over the same file would lose; the
    // window is passed as the box's associated component.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, NoticeTitle(omissions),
                                           juce::String::fromUTF8(leftOut.c_str()) +
                                               "\n\nExporting the patch over that file would lose " +
                                               WhatRewritingLoses(omissions) + ".",
                                           {}, this);
}
