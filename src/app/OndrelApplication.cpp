#include "app/OndrelApplication.h"

#include "app/AfterAlerts.h"
#include "app/CommandLine.h"
#include "app/CrashDump.h"
#include "app/FileAssociation.h"
#include "app/Settings.h"
#include "editor/KeyboardFocus.h"
#include "editor/NativeDialogWindow.h"
#include "editor/WebBrowser.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"

#include <malloc.h>

namespace {

// Every frame, Mesa's software renderer allocates and frees megabytes of scene data on
// the drawing thread. glibc hands the freed top of that thread's arena back to the kernel
// at once and faults it in again on the next frame, which costs more than the drawing.
// The thresholds are raised to the largest that glibc's own adaptive rule would reach, so
// that the memory is kept for reuse. Process-wide: set by the program, never by the plug-in,
// whose host owns its process.
void KeepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

std::unique_ptr<juce::AudioDeviceManager>& DeviceManagerStorage()
{
    static std::unique_ptr<juce::AudioDeviceManager> devices;
    return devices;
}

} // namespace

// ---- MainWindow

OndrelApplication::MainWindow::MainWindow(std::unique_ptr<OndrelDocument> document)
    : DocumentWindow(juce::String(OndrelDocument::untitled) + " - Ondrel", juce::Colour(211, 211, 211),
                     DocumentWindow::allButtons, false)
{
    // Before the window goes on the desktop: switched later, it recreates the window.
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    setContentOwned(new MainContentComponent(std::move(document)), true);
    // Keys that reach the window itself go to the commands too.
    addKeyListener(OndrelApplication::Get().GetCommandManager().getKeyMappings());
    centreWithSize(getWidth(), getHeight());
    addToDesktop();
}

void OndrelApplication::MainWindow::Show()
{
    KeyboardFocus::BeforeShowing(*this);
    setVisible(true);
}

OndrelDocument& OndrelApplication::MainWindow::GetDocument()
{
    return GetContent().GetDocument();
}

void OndrelApplication::MainWindow::BringToFront()
{
    KeyboardFocus::BringForward(*this);
}

MainContentComponent& OndrelApplication::MainWindow::GetContent()
{
    return *static_cast<MainContentComponent*>(getContentComponent());
}

void OndrelApplication::MainWindow::closeButtonPressed()
{
    // The window manager sends it whatever is up over the window.
    if (!KeyboardFocus::BringForwardWhatBlocks(*this))
        OndrelApplication::Get().CloseWindow(*this);
}

void OndrelApplication::MainWindow::focusGained(FocusChangeType)
{
    // Also when the window has no X focus yet: a key typed for it before it shows reaches
    // the editor's commands (Ctrl+Z). Which window a key goes to is the keyboard focus
    // rule's choice, made as each key arrives, not the framework's focus.
    if (getContentComponent() != nullptr)
        GetContent().FocusCanvas();
}

void OndrelApplication::MainWindow::visibilityChanged()
{
    // Not brought forward with the focus by the framework as it shows, which a window manager
    // may grant while the user is in another program: the program's keyboard focus does it
    // (BringToFront), by its rule.
}

// ---- WelcomeWindow

OndrelApplication::WelcomeWindow::WelcomeWindow(juce::Component& content)
    : NativeDialogWindow(title, juce::Colours::white, true, false, &content, false, nullptr)
{
    // The program's keys (Ctrl+Q, Ctrl+N, Ctrl+O) work while it is the only window.
    addKeyListener(OndrelApplication::Get().GetCommandManager().getKeyMappings());
}

void OndrelApplication::WelcomeWindow::closeButtonPressed()
{
    if (KeyboardFocus::BringForwardWhatBlocks(*this))
        return;
    setVisible(false);
    if (OndrelApplication::Get().GetWindows().Count() == 0)
        OndrelApplication::Get().quit();
}

void OndrelApplication::WelcomeWindow::visibilityChanged()
{
    // As a document's window: ShowWelcomeWindow brings it forward.
}

bool OndrelApplication::WelcomeWindow::escapeKeyPressed()
{
    // Hiding the last window would leave the program running unseen.
    closeButtonPressed();
    return true;
}

// ---- OndrelApplication

OndrelApplication::OndrelApplication()
{
    InstallCrashDumpHandler();
    _settings.setStorageParameters(Settings::Options());
}

OndrelApplication::~OndrelApplication()
{
    _welcomeWindow.reset();
    _welcomeComponent.reset();
    _windows.DeleteAll();
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    _settings.closeFiles();
    _commandManager.reset();
}

OndrelApplication& OndrelApplication::Get()
{
    return *static_cast<OndrelApplication*>(JUCEApplication::getInstance());
}

juce::AudioDeviceManager& OndrelApplication::GetAudioDeviceManager()
{
    std::unique_ptr<juce::AudioDeviceManager>& devices = DeviceManagerStorage();
    if (!devices) {
        devices = std::make_unique<juce::AudioDeviceManager>();
        devices->initialise(2, 2, nullptr, true);
    }
    return *devices;
}

void OndrelApplication::initialise(const juce::String&)
{
    KeepFreedMemoryForReuse();
    juce::Desktop::getInstance().setDefaultLookAndFeel(&_lookAndFeel);
    FileAssociation::Register(
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString());

    _commandManager = std::make_unique<juce::ApplicationCommandManager>();
    _commandManager->registerAllCommandsForTarget(this);

    std::unique_ptr<juce::XmlElement> state = _settings.getUserSettings()->getXmlValue(Settings::audioDeviceState);
    GetAudioDeviceManager().initialise(256, 256, state.get(), true);

    OndrelWelcomeComponent::Actions actions;
    actions.newPatch = [this] { NewDocumentWindow(); };
    actions.fillExamples = [this](juce::PopupMenu& menu) { AddExamplesMenu(menu); };
    actions.openExample = [this](int id) { OpenExample(id); };
    actions.setShowAtStart = [this](bool show) { SetShowWelcomeWindow(show); };
    actions.openLink = OpenInBrowser;
    _welcomeComponent = std::make_unique<OndrelWelcomeComponent>(std::move(actions), GetShowWelcomeWindow());
    _welcomeWindow = std::make_unique<WelcomeWindow>(*_welcomeComponent);

    const std::vector<CommandLineFile> files =
        ResolveCommandLine(CommandLineArguments(), juce::File::getCurrentWorkingDirectory());
    if (!files.empty())
        _OpenCommandLine(files, false);
    else if (!GetShowWelcomeWindow())
        NewDocumentWindow();
    else
        ShowWelcomeWindow();
}

void OndrelApplication::_OpenCommandLine(std::vector<CommandLineFile> files, bool anyOpened)
{
    // The files not yet open stay closed while the program is quitting.
    if (_quitAsked)
        return;
    if (files.empty()) {
        // Nothing opened: leave the user a window to go on from.
        if (!anyOpened)
            ShowWelcomeWindow();
        return;
    }
    const CommandLineFile next = files.front();
    files.erase(files.begin());
    // In the order typed, each once the alerts of the one before are answered: a window
    // opened while an alert shows would cover it.
    juce::WeakReference<OndrelApplication> self(this);
    const auto openTheRest = [self, files, anyOpened](bool opened) {
        WhenNoModalWindow([self, files, opened = anyOpened || opened] {
            if (self)
                self->_OpenCommandLine(files, opened);
        });
    };
    if (const juce::String refusal = CommandLineRefusal(next); refusal.isNotEmpty()) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Couldn't open file", refusal);
        openTheRest(false);
        return;
    }
    OpenFile(next.file, openTheRest);
}

void OndrelApplication::shutdown()
{
    _openDialog.Close();
    // Windows first: their contents unregister from the device manager, which must
    // still exist; then the devices stop.
    if (_audioSettingsDialog)
        delete _audioSettingsDialog.getComponent();
    _welcomeWindow.reset();
    _welcomeComponent.reset();
    _windows.DeleteAll();
    DeviceManagerStorage().reset();
}

void OndrelApplication::systemRequestedQuit()
{
    _quitAsked = true;
    _windows.CloseAll([this](bool allClosed) {
        _quitAsked = allClosed;
        if (allClosed)
            quit();
    });
}

void OndrelApplication::CloseWindow(MainWindow& window)
{
    _windows.Close(&window, [this](bool closed) {
        if (closed && _windows.Count() == 0)
            quit();
    });
}

void OndrelApplication::NewDocumentWindow()
{
    ShowDocumentWindow(std::make_unique<OndrelDocument>());
}

void OndrelApplication::OpenDocument()
{
    OndrelDocument::ChooseFileToOpen(_openDialog, [this](const juce::File& file) {
        if (file != juce::File())
            OpenFile(file, [](bool) {});
    });
}

void OndrelApplication::OpenFile(const juce::File& file, std::function<void(bool)> opened)
{
    if (auto* window = static_cast<MainWindow*>(_windows.Find(file))) {
        window->BringToFront();
        opened(true);
        return;
    }
    auto document = std::make_shared<std::unique_ptr<OndrelDocument>>(std::make_unique<OndrelDocument>());
    OndrelDocument& loading = **document;
    juce::WeakReference<OndrelApplication> self(this);
    loading.loadFromAsync(file, true, [self, document, opened](juce::Result result) {
        const bool ok = result.wasOk() && self;
        if (ok)
            self->ShowDocumentWindow(std::move(*document));
        opened(ok);
    });
}

void OndrelApplication::ShowDocumentWindow(std::unique_ptr<OndrelDocument> document)
{
    const juce::String leftOut = document->BecomeCopyIfCutDown();
    auto* window = static_cast<MainWindow*>(_windows.Add(std::make_unique<MainWindow>(std::move(document))));
    window->GetContent().UpdateTitle();
    // Once it is in the list: a close request may reach it the moment it maps.
    window->Show();
    window->BringToFront();
    if (leftOut.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, untitledCopyNotice, leftOut, {},
                                               window);
}

void OndrelApplication::ShowWelcomeWindow()
{
    KeyboardFocus::BeforeShowing(*_welcomeWindow);
    _welcomeWindow->setVisible(true);
    KeyboardFocus::BringForward(*_welcomeWindow);
}

void OndrelApplication::ShowAudioSettings()
{
    if (_audioSettingsDialog) {
        _audioSettingsDialog->toFront(true);
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(new Settings::AudioSettingsContent(GetAudioDeviceManager(), *_settings.getUserSettings()));
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = juce::Colour(211, 211, 211);
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    _audioSettingsDialog = LaunchDialogAsync(options);
}

bool OndrelApplication::GetShowWelcomeWindow()
{
    return _settings.getUserSettings()->getBoolValue(Settings::showWelcomeWindow, true);
}

void OndrelApplication::SetShowWelcomeWindow(bool show)
{
    _settings.getUserSettings()->setValue(Settings::showWelcomeWindow, show);
}

void OndrelApplication::AddExamplesMenu(juce::PopupMenu& menu)
{
    _examples.Fill(menu, ExampleMenu::DefaultFolders());
}

void OndrelApplication::OpenExample(int id)
{
    const juce::File file = _examples.Find(id);
    if (file == juce::File())
        return;
    auto document = std::make_unique<OndrelDocument>();
    std::string failure;
    if (!LoadPatchFile(*document->GetEditor(), file.getFullPathName().toStdString(), &failure)) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Couldn't load file",
                                               juce::String::fromUTF8(failure.c_str()));
        return;
    }
    ShowDocumentWindow(std::move(document));
}

void OndrelApplication::GetFileMenu(juce::PopupMenu& menu)
{
    juce::ApplicationCommandManager* commands = _commandManager.get();
    menu.addCommandItem(commands, newPatch);
    menu.addCommandItem(commands, open);
    juce::PopupMenu examples;
    AddExamplesMenu(examples);
    menu.addSubMenu("Open Example", examples);
    menu.addCommandItem(commands, 1004);
    menu.addSeparator();
    menu.addCommandItem(commands, MainContentComponent::save);
    menu.addCommandItem(commands, MainContentComponent::saveAs);
    menu.addSeparator();
    menu.addCommandItem(commands, juce::StandardApplicationCommandIDs::quit);
}

void OndrelApplication::GetEditMenu(juce::PopupMenu& menu)
{
    juce::ApplicationCommandManager* commands = _commandManager.get();
    menu.addCommandItem(commands, 1005);
    menu.addCommandItem(commands, 1006);
    menu.addSeparator();
    menu.addCommandItem(commands, 1007);
    menu.addCommandItem(commands, 1008);
    menu.addCommandItem(commands, 1009);
    menu.addSeparator();
    menu.addCommandItem(commands, audioSettings);
}

void OndrelApplication::GetWindowMenu(juce::PopupMenu& menu)
{
    menu.addCommandItem(_commandManager.get(), welcome);
}

void OndrelApplication::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(juce::StandardApplicationCommandIDs::quit, newPatch, open, audioSettings, welcome);
}

void OndrelApplication::getCommandInfo(juce::CommandID command, juce::ApplicationCommandInfo& info)
{
    switch (command) {
    case newPatch:
        info.setInfo("New", "New patch", "Editing", 0);
        info.addDefaultKeypress('n', juce::ModifierKeys::commandModifier);
        break;
    case open:
        info.setInfo("Open", "Open patch", "Editing", 0);
        info.addDefaultKeypress('o', juce::ModifierKeys::commandModifier);
        break;
    case audioSettings:
        info.setInfo("Audio Settings", "Audio Settings", "Preferences", 0);
        break;
    case welcome:
        info.setInfo(WelcomeWindow::title, "Show Welcome Window", "Help", 0);
        break;
    default:
        JUCEApplication::getCommandInfo(command, info);
        break;
    }
}

bool OndrelApplication::perform(const InvocationInfo& info)
{
    switch (info.commandID) {
    case newPatch: NewDocumentWindow(); return true;
    case open: OpenDocument(); return true;
    case audioSettings: ShowAudioSettings(); return true;
    case welcome: ShowWelcomeWindow(); return true;
    case juce::StandardApplicationCommandIDs::quit: systemRequestedQuit(); return true;
    default: return false;
    }
}
