/*
 * Hosts the patch editor in a component drawn through OpenGL. Mouse input becomes pointer events
 * for the shared OndrelEditor, and application commands map onto its edit and zoom operations. A
 * 60 Hz timer asks the context for frames, and each frame draws the model and then updates it. The
 * service methods show text entry, menus, help, warnings and the patch file dialog, each opened
 * under a ModalOwner::Opening so that _modals can end them when the component goes. Each
 * asynchronous callback holds a SafePointer and does nothing once the component has been deleted.
 */
#include "OndrelEditorComponent.h"

#include "CreateNodeMenu.h"
#include "EditorCommands.h"
#include "FileDialogFolder.h"
#include "NativeDialogWindow.h"
#include "NodeReference.h"
#include "PatchFolderMenu.h"
#include "PointerEvents.h"
#include "WebBrowser.h"
#include "draw/juce/JuceDrawContext.h"
#include "editor/ProjectAddresses.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/PatchFiles.h"
#include "util/Resources.h"

namespace {

// With continuous repainting off, this tick rate is the rate at which frames are asked for.
constexpr int FramesPerSecond = 60;

PointerInput ReadPointer(const juce::MouseEvent& event, int height)
{
    // Copies position, buttons, modifiers and click count field by field; _SendEvent fills in the
    // wheel delta afterwards.
    PointerInput input;
    input.x = event.x;
    input.y = event.y;
    input.height = height;
    input.rightButton = event.mods.isRightButtonDown();
    input.shift = event.mods.isShiftDown();
    input.alt = event.mods.isAltDown();
    input.ctrl = event.mods.isCtrlDown();
    input.clickCount = event.getNumberOfClicks();
    return input;
}

} // namespace

OndrelEditorComponent::OndrelEditorComponent(std::shared_ptr<OndrelEditor> editor) : _editor(std::move(editor))
{
    // The destructor clears this only if the editor still points at this component.
    _editor->SetListener(this);
    setSize(1024, 768);
    // Ctrl+Z and the other keys need a focused target before anything was clicked.
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);

    // No depth buffer and an 8-bit stencil, which renderOpenGL clears every frame. Accumulation
    // buffers and multisampling are switched off below.
    juce::OpenGLPixelFormat format(8, 8, 0, 8);
    format.accumulationBufferRedBits = format.accumulationBufferGreenBits = 0;
    format.accumulationBufferBlueBits = format.accumulationBufferAlphaBits = 0;
    format.multisamplingLevel = 0;
    _context.setPixelFormat(format);
    _context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
    _context.setRenderer(this);
    // Frames come only from triggerRepaint in timerCallback, not from a loop of the context's own.
    _context.setContinuousRepainting(false);
    // Attached only after the format, version and renderer are set, because attaching uses them to
    // create the context.
    _context.attachTo(*this);
    startTimerHz(FramesPerSecond);
}

OndrelEditorComponent::~OndrelEditorComponent()
{
    // Ends this window's dialogs and menus first. Their callbacks would otherwise reach a
    // component that is being torn down.
    _modals.EndAll();
    // Stopped before the detach, so no further repaint is asked of a context that is going away.
    stopTimer();
    // No frame runs and openGLContextClosing has run before any member goes.
    _context.detach();
    // The editor may outlive the window (the plug-in keeps it).
    if (_editor->GetListener() == this)
        _editor->SetListener(nullptr);
    // The dialog shows our text-entry component without owning it.
    if (auto* dialog = _textDialog.getComponent())
        delete dialog;
}

// One frame per tick. renderOpenGL may run on the context's own thread, which is why it checks for
// the lock.
void OndrelEditorComponent::timerCallback() { _context.triggerRepaint(); }

// ---- mouse -------------------------------------------------------------------------

void OndrelEditorComponent::_SendEvent(const char* type, const juce::MouseEvent& event, float wheelDeltaY)
{
    // Every mouse kind goes through here with the current height; only the wheel sets a non-zero
    // delta.
    PointerInput input = ReadPointer(event, getHeight());
    input.wheelDeltaY = wheelDeltaY;
    _editor->ProcessEvent(MakePointerEvent(type, input));
}

void OndrelEditorComponent::mouseMove(const juce::MouseEvent& event) { _SendEvent(EventType::MouseMove, event); }

void OndrelEditorComponent::mouseDown(const juce::MouseEvent& event)
{
    // _pointerHeld is true from a press until its release.
    _pointerHeld = true;
    _SendEvent(EventType::MouseDown, event);
}

void OndrelEditorComponent::mouseDrag(const juce::MouseEvent& event) { _SendEvent(EventType::MouseDrag, event); }

void OndrelEditorComponent::mouseUp(const juce::MouseEvent& event)
{
    _pointerHeld = false;
    _SendEvent(EventType::MouseUp, event);
}

void OndrelEditorComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    _SendEvent(EventType::MouseWheel, event, wheel.deltaY);
}

void OndrelEditorComponent::resized()
{
    // Only a real change is passed on, compared after truncating the editor's float size to int.
    Vec2 size = _editor->GetSize();
    if (static_cast<int>(size.x) != getWidth() || static_cast<int>(size.y) != getHeight())
        _editor->SetSize(getWidth(), getHeight());
}

Vec2 OndrelEditorComponent::ViewCentre() const
{
    // Integer halves: a width of 1025 gives 512, not 512.5. New nodes and inserted patches are
    // placed here.
    return Vec2(static_cast<float>(getWidth() / 2), static_cast<float>(getHeight() / 2));
}

// ---- commands ----------------------------------------------------------------------

juce::ApplicationCommandTarget* OndrelEditorComponent::getNextCommandTarget()
{
    // Commands this component does not perform pass on to the nearest parent that is a command
    // target.
    return findFirstTargetParentComponent();
}

void OndrelEditorComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Every command in the shared table is offered; perform handles only those in its switch.
    for (const EditorCommandInfo& command : EditorCommandTable())
        commands.add(command.id);
}

void OndrelEditorComponent::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // An id that is not in the table leaves info untouched.
    if (const EditorCommandInfo* command = FindEditorCommand(id))
        FillEditorCommandInfo(*command, info);
}

bool OndrelEditorComponent::perform(const InvocationInfo& invocation)
{
    OndrelEditor& editor = *_editor;
    switch (invocation.commandID) {
    case EditorCommand::InsertPatch:
        _ChoosePatchToInsert();
        return true;
    case EditorCommand::Undo:
        // Undo, Redo, Cut and Paste change the patch only when _EditsAllowed. They still report
        // the command as handled, so the key is consumed rather than passed on to a parent target.
        if (_EditsAllowed())
            editor.Undo();
        return true;
    case EditorCommand::Redo:
        if (_EditsAllowed())
            editor.Redo();
        return true;
    case EditorCommand::Cut:
        // Cut is Copy followed by a delete. Copy alone needs no permission, as it leaves the patch
        // unchanged.
        if (_EditsAllowed()) {
            editor.Copy();
            editor.DeleteSelection();
        }
        return true;
    case EditorCommand::Copy:
        editor.Copy();
        return true;
    case EditorCommand::Paste:
        if (_EditsAllowed())
            editor.Paste();
        return true;
    case EditorCommand::ZoomIn:
        // Each step multiplies or divides the zoom by 1.1. Zooming in and then out returns 1.0 to
        // 1.0, up to float rounding.
        editor.SetZoom(editor.GetZoom() * 1.1f);
        return true;
    case EditorCommand::ZoomOut:
        editor.SetZoom(editor.GetZoom() / 1.1f);
        return true;
    case EditorCommand::ExitSubPatch:
        editor.ExitPatch();
        return true;
    default:
        // False lets the command manager try getNextCommandTarget.
        return false;
    }
}

// ---- OpenGL ------------------------------------------------------------------------

void OndrelEditorComponent::newOpenGLContextCreated()
{
    // JUCE loads the entry points itself. Its renderer needs shaders (OpenGL 2.0's
    // GLSL); the 3.2 request gives a core profile on Linux, which it also draws on.
    // Asked of the current context directly: the context's own answer goes through
    // the component's cached image, which a re-attach may not have set yet.
    _canDraw = juce::OpenGLShaderProgram::getLanguageVersion() > 0;
    // A fresh draw context for each GL context; fonts must then be loaded into it again on the
    // next frame drawn.
    _vg = std::make_unique<JuceDrawContext>();
    _fontsLoaded = false;
    if (!_canDraw) {
        // Posted to the message thread rather than shown from this context callback.
        juce::MessageManager::callAsync([] {
            juce::String message = "Ondrel requires OpenGL 2.0 or newer.";
            // The contact sentence is added only when the build set a non-empty contact.
            if (juce::String contact = ONDREL_CONTACT_EMAIL; contact.isNotEmpty())
                message << " Please contact " << contact << ".";
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "OpenGL version error.",
                                                   message);
        });
    }
}

void OndrelEditorComponent::renderOpenGL()
{
    using namespace juce::gl;
    // Cleared to opaque black on every frame, including those that return below without drawing.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // Only frames that JUCE renders under the message-manager lock touch the model.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // An early return leaves the cleared frame, with no model update and no change to
    // _framesDrawn.
    if (!_vg || !_canDraw || !messageManager || !messageManager->currentThreadHasLockedMessageManager())
        return;

    // Once per context: newOpenGLContextCreated and openGLContextClosing reset the flag.
    if (!_fontsLoaded) {
        // Loaded under the lock: typefaces are made through the framework's shared caches.
        for (auto [name, resource] : {std::pair{"sans", "InputSansRegular_ttf"}, std::pair{"text", "AvenirLight_ttf"}}) {
            int size = 0;
            // A resource that is not found leaves that face unloaded. The flag is set anyway, so
            // the load is not retried each frame.
            if (const char* bytes = ResourceTable(resource, size))
                _vg->CreateFont(name, reinterpret_cast<const unsigned char*>(bytes), size);
        }
        _fontsLoaded = true;
    }

    // Sized in physical pixels: at scale 2, a 1024x768 component renders into 2048x1536, and the
    // editor draws at that scale.
    const double scale = _context.getRenderingScale();
    {
        auto target = juce::createOpenGLGraphicsContext(_context, juce::roundToInt(scale * getWidth()),
                                                        juce::roundToInt(scale * getHeight()));
        // With no target, nothing is drawn this frame, but the model still updates below.
        if (target) {
            juce::Graphics graphics(*target);
            _vg->SetGraphics(&graphics);
            _editor->Draw(*_vg, static_cast<float>(scale));
            // Cleared while graphics is still alive, so the draw context never keeps a pointer to
            // it.
            _vg->SetGraphics(nullptr);
        }
    } // the renderer flushes as it goes
    // Update runs after Draw, once for each frame that got this far.
    _editor->Update();
    // Release ordering: a reader that loads the count with acquire sees this frame's writes.
    _framesDrawn.fetch_add(1, std::memory_order_release);
    FrameDrawn();
}

void OndrelEditorComponent::openGLContextClosing()
{
    // The draw context goes with the GL context it was made for.
    _vg = nullptr;
    _fontsLoaded = false;
}

// ---- editor services ---------------------------------------------------------------

void OndrelEditorComponent::ShowTextEntry(const std::string& title, const std::string& initialText)
{
    _textEntry.GetTextEditor().setText(juce::String::fromUTF8(initialText.c_str()), true);
    SafePointer<OndrelEditorComponent> self(this);
    // The dialog may be answered after this component is gone; the SafePointer then drops the
    // text. Each request replaces the callback.
    _textEntry.callback = [self](juce::String text) {
        if (self)
            self->_editor->EnterText(text.toStdString());
    };

    // A second request while the dialog is open reuses it: moving the shared content
    // into a new dialog would leave an empty window behind.
    if (auto* open = _textDialog.getComponent(); open && open->isCurrentlyModal()) {
        // Retitled in place; BringDialogForward raises whichever dialog is in front of those that
        // block the chosen window.
        open->setName(juce::String::fromUTF8(title.c_str()));
        KeyboardFocus::BringDialogForward();
        // Selects the new initial text, so typing replaces it.
        FocusOnlyTextField(*open);
        return;
    }

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8(title.c_str());
    options.dialogBackgroundColour = juce::Colour(211, 211, 211);
    // Non-owned, because _textEntry is a member that outlives each dialog; the destructor
    // therefore deletes the dialog itself.
    options.content.setNonOwned(&_textEntry);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    {
        // The scope ends right after the launch, so the new dialog is marked as this window's own
        // as soon as it is modal.
        const ModalOwner::Opening opening(_modals);
        _textDialog = LaunchDialogAsync(options);
    }
    if (!_textDialog)
        return;
    // Done after the launch, because the text field is only found once the content sits in the
    // dialog.
    FocusOnlyTextField(*_textDialog);
}

juce::URL OndrelEditorComponent::HelpAddress(const std::string& nodeType)
{
    // The same anchor function as the page generator, so the link lands on the kind's section.
    const std::string anchor = NodeAnchor(nodeType);
    const juce::String base = ONDREL_DOCUMENTATION_URL;
    // The framework escapes the fragment when it opens the address ("sample%20%26%20hold").
    if (base.isNotEmpty())
        return juce::URL(base + "/nodes/").withAnchor(juce::String::fromUTF8(anchor.c_str()));
    // Without a documentation address set at build time, the page installed beside the program is
    // opened.
    return juce::URL(ProgramFolder().getChildFile(NodeReferencePath))
        .withAnchor(juce::String::fromUTF8(anchor.c_str()));
}

void OndrelEditorComponent::ShowHelp(const std::string& nodeType) { OpenInBrowser(HelpAddress(nodeType)); }

void OndrelEditorComponent::ShowPopupMenu(juce::PopupMenu menu, std::function<void(int)> done)
{
    const ModalOwner::Opening opening(_modals);
    // The Opening spans the show call, and the menu is marked as this window's when the Opening
    // goes at the end of this function.
    menu.showMenuAsync(juce::PopupMenu::Options(), std::move(done));
}

void OndrelEditorComponent::ShowMenu(const Box&, const std::vector<std::string>& items)
{
    // No items, no menu. Item ids start at 1 because a result of 0 means the menu was dismissed.
    if (items.empty())
        return;
    juce::PopupMenu menu;
    for (size_t i = 0; i < items.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, juce::String::fromUTF8(items[i].c_str()), true);
    // The callback keeps its own items: a newer menu must not change what this one chose.
    SafePointer<OndrelEditorComponent> self(this);
    ShowPopupMenu(std::move(menu), [self, items](int result) {
        // A result of 2 selects items[1]; 0 or any id out of range does nothing.
        if (self && result > 0 && static_cast<size_t>(result) <= items.size())
            self->_editor->MenuCommand(items[static_cast<size_t>(result) - 1]);
    });
}

void OndrelEditorComponent::ShowCreateNodeMenu(Vec2)
{
    // Shared with the callback, which needs the id maps after this function returns.
    auto built = std::make_shared<CreateNodeMenu>(BuildCreateNodeMenu(ModuleFolders(), _moduleListing));
    SafePointer<OndrelEditorComponent> self(this);
    ShowPopupMenu(built->menu, [self, built](int result) {
        if (!self)
            return;
        // An item id is looked up among node types first, then among patch files; an id in
        // neither, such as 0 on dismissal, does nothing.
        if (auto type = built->nodeTypesByItemId.find(result); type != built->nodeTypesByItemId.end())
            self->_editor->CreateNode(type->second, self->ViewCentre());
        else if (auto file = built->patchFilesByItemId.find(result); file != built->patchFilesByItemId.end())
            self->_InsertPatchFile(file->second);
    });
}

void OndrelEditorComponent::_InsertPatchFile(const juce::File& file)
{
    LoadOmissions leftOut;
    std::string failure;
    // A failure shows its message. A partial load shows what was left out, under a title from
    // NoticeTitle.
    if (!InsertPatchFile(*_editor, file.getFullPathName().toStdString(), ViewCentre(), &leftOut, &failure))
        _ShowWarning("Couldn't load file", failure);
    else if (const std::string notice = DescribeOmissions(leftOut, file.getFileName().toStdString()); !notice.empty())
        _ShowWarning(NoticeTitle(leftOut), notice);
}

void OndrelEditorComponent::_ShowWarning(const juce::String& title, const std::string& text)
{
    const ModalOwner::Opening opening(_modals);
    // The alert is opened under an Opening like the menus, so EndAll also ends it; this component
    // is passed as its associated component.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                           juce::String::fromUTF8(text.c_str()), {}, this);
}

void OndrelEditorComponent::_ChoosePatchToInsert()
{
    FileDialogRequest request;
    request.title = "Please select the patch to insert...";
    request.folder = FileDialogFolder();
    request.refusalTitle = "Couldn't load file";
    // The dialog is opened over this component.
    request.over = this;
    SafePointer<OndrelEditorComponent> self(this);
    _fileDialog.Launch(request, [self](const juce::File& file) {
        if (!self)
            return;
        // An empty File means nothing was chosen, so nothing is inserted.
        if (file != juce::File())
            self->_InsertPatchFile(file);
    });
}
