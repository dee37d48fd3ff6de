/*
 * Builds a document window's content and ties its document to the shared devices. The constructor
 * gives the document's editor to the canvas and the MIDI callback, and the editor's engine patch
 * to the audio callback. It then registers both callbacks with the device manager, and the
 * destructor removes them first. A timer shows the CPU load every 100 ms and closes a device the
 * audio callback reports as lost. Save and Save As run through the document; this component
 * handles only its three commands and passes the rest to the application.
 */
#include "app/MainContentComponent.h"

#include "app/CpuLoadText.h"
#include "app/OndrelApplication.h"
#include "editor/OndrelEditorComponent.h"
#include "editor/ResourceImage.h"
#include "ondrel/OndrelEditor.h"

void MainContentComponent::CPULoadTimer::timerCallback()
{
    juce::AudioDeviceManager& devices = OndrelApplication::GetAudioDeviceManager();
    // The manager keeps a lost device as its current one: it would show a load, and choosing
    // it again in the audio settings would change nothing. Closed, it is chosen anew.
    if (_callback.TakeDeviceLost() && devices.getCurrentAudioDevice() != nullptr) {
        devices.closeAudioDevice();
        // An open audio settings dialog shows that no device is open.
        devices.sendChangeMessage();
    }
    // It passes whether a device is open along with the usage, so a closed device is not shown as
    // a stale load figure.
    _label.setText(CpuLoadText(devices.getCurrentAudioDevice() != nullptr, devices.getCpuUsage()),
                   juce::dontSendNotification);
}

MainContentComponent::MainContentComponent(std::unique_ptr<OndrelDocument> document)
    : _document(std::move(document))
{
    // One editor is shared by the canvas and the MIDI callback, and its engine patch goes to the
    // audio callback, so edits, notes and sound all act on the same patch.
    const std::shared_ptr<OndrelEditor>& editor = _document->GetEditor();
    _editorComponent = std::make_unique<OndrelEditorComponent>(editor);
    setSize(1024, 768);
    addAndMakeVisible(*_editorComponent);

    // In the canvas's own colour (the look-and-feel's is black, as the canvas is), over
    // the canvas's load figure, which it replaces, and inside the window, so that "No
    // audio device" reads whole.
    const DrawColour text = OndrelEditor::LoadTextColour();
    _cpuLabel.setColour(juce::Label::textColourId, juce::Colour::fromFloatRGBA(text.r, text.g, text.b, text.a));
    _cpuLabel.setColour(juce::Label::backgroundColourId, juce::Colours::black);
    _cpuLabel.setJustificationType(juce::Justification::centredRight);
    // The size is already set here, so a 1024 by 768 window puts the label at x 814, y 738.
    _PlaceCpuLabel();
    // The label is a child of the canvas rather than of this component, so it is drawn over the
    // canvas.
    _editorComponent->addAndMakeVisible(_cpuLabel);
    // It is called once by hand so the label is right before the first 100 ms tick.
    _cpuTimer.timerCallback();
    _cpuTimer.startTimer(100);

    _menuButton.setBounds(10, 10, 64, 64);
    _menuButton.addListener(this);
    _menuButton.setTriggeredOnMouseDown(true);
    const juce::Image picture = ResourceImage("Menu_png");
    _menuButton.setImages(false, true, true, picture, 0.7f, {}, picture, 1.0f, {}, picture, 1.0f, {}, 0.1f);

    OndrelApplication& application = OndrelApplication::Get();
    juce::ApplicationCommandManager& commands = application.GetCommandManager();
    // Both targets are registered so the key mappings added below know the keypresses of the
    // commands here and of the canvas.
    commands.registerAllCommandsForTarget(this);
    commands.registerAllCommandsForTarget(_editorComponent.get());
    _editorComponent->addAndMakeVisible(_menuButton);
    addKeyListener(commands.getKeyMappings());

    // The callbacks are set up before they are registered below, so a device thread never enters
    // one that is half set up.
    _midiCallback.SetEditor(editor);
    _audioCallback.SetEnginePatch(editor->GetEnginePatch());
    _midiCallback.SetAudioCallback(&_audioCallback);
    juce::AudioDeviceManager& devices = OndrelApplication::GetAudioDeviceManager();
    devices.addAudioCallback(&_audioCallback);
    // The empty identifier takes MIDI from every enabled input.
    devices.addMidiInputDeviceCallback({}, &_midiCallback);
}

MainContentComponent::~MainContentComponent()
{
    // After these return the device threads no longer enter the callbacks.
    juce::AudioDeviceManager& devices = OndrelApplication::GetAudioDeviceManager();
    devices.removeAudioCallback(&_audioCallback);
    devices.removeMidiInputDeviceCallback({}, &_midiCallback);
    // The kiosk component is the top-level window, so it is cleared before the window goes away.
    if (_fullScreen)
        juce::Desktop::getInstance().setKioskModeComponent(nullptr);
    removeKeyListener(OndrelApplication::Get().GetCommandManager().getKeyMappings());
    _editorComponent.reset();
    _cpuTimer.stopTimer();
}

void MainContentComponent::resized()
{
    // Only the size follows the window; the canvas keeps its position.
    _editorComponent->setBounds(_editorComponent->getX(), _editorComponent->getY(), getWidth(), getHeight());
    _PlaceCpuLabel();
}

void MainContentComponent::_PlaceCpuLabel()
{
    // The label sits 10 px in from the right and bottom edges: its right edge is at width - 210 +
    // 200, which is width - 10.
    _cpuLabel.setBounds(getWidth() - 210, getHeight() - 30, 200, 20);
}

void MainContentComponent::UpdateTitle()
{
    // Until the content is placed in a window there is no parent, and the title is left unset; a
    // document titled "Song" gives "Song - Ondrel".
    if (juce::Component* window = getParentComponent())
        window->setName(_document->getDocumentTitle() + " - Ondrel");
}

void MainContentComponent::ToggleFullScreen()
{
    _fullScreen = !_fullScreen;
    // The whole top-level window takes the screen, not just this component.
    juce::Desktop::getInstance().setKioskModeComponent(_fullScreen ? getTopLevelComponent() : nullptr);
}

void MainContentComponent::FocusCanvas()
{
    _editorComponent->grabKeyboardFocus();
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // Commands not listed here, such as New, Open and Quit, go to the application.
    return &OndrelApplication::Get();
}

void MainContentComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(save, saveAs, fullScreen);
}

void MainContentComponent::getCommandInfo(juce::CommandID command, juce::ApplicationCommandInfo& info)
{
    switch (command) {
    case save:
        info.setInfo("Save", "Save patch", "Editing", 0);
        info.addDefaultKeypress('s', juce::ModifierKeys::commandModifier);
        break;
    case saveAs:
        info.setInfo("Save As", "Save patch as", "Editing", 0);
        break;
    case fullScreen:
        info.setInfo("Full Screen", "Full screen mode", "Editing", 0);
        info.addDefaultKeypress(juce::KeyPress::F11Key, juce::ModifierKeys::noModifiers);
        break;
    default:
        break;
    }
}

bool MainContentComponent::perform(const InvocationInfo& info)
{
    // A save can finish after its dialog or alerts, when the window may already be closed, so the
    // callback checks this pointer before retitling.
    juce::Component::SafePointer<MainContentComponent> self(this);
    auto updateTitle = [self](juce::FileBasedDocument::SaveResult) {
        if (self)
            self->UpdateTitle();
    };
    switch (info.commandID) {
    case save:
        _document->Save(this, updateTitle);
        return true;
    case saveAs:
        _document->SaveAsInteractive(this, updateTitle);
        return true;
    case fullScreen:
        ToggleFullScreen();
        return true;
    default:
        return false;
    }
}

void MainContentComponent::buttonClicked(juce::Button* button)
{
    if (button == &_menuButton)
        ShowMainMenu();
}

void MainContentComponent::ShowMainMenu()
{
    OndrelApplication& application = OndrelApplication::Get();
    juce::ApplicationCommandManager* commands = &application.GetCommandManager();
    juce::PopupMenu file, edit, view, window;
    application.GetFileMenu(file);
    application.GetEditMenu(edit);
    view.addCommandItem(commands, 1011);
    view.addCommandItem(commands, 1012);
    view.addSeparator();
    view.addCommandItem(commands, 1014);
    view.addCommandItem(commands, fullScreen);
    application.GetWindowMenu(window);
    juce::PopupMenu menu;
    menu.addSubMenu("File", file);
    menu.addSubMenu("Edit", edit);
    menu.addSubMenu("View", view);
    menu.addSubMenu("Window", window);
    // Command items run through the command manager; an example item's id opens it.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&_menuButton),
                       [](int id) { OndrelApplication::Get().OpenExample(id); });
}
