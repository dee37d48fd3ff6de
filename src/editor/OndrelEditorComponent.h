#pragma once

// The window component that shows one patch editor: an OpenGL canvas drawn every
// frame, mouse input as pointer events, the editing commands, and the editor's
// user-interface services (menus, the create-node menu, text entry, node help).
//
// Frames: all OpenGL contexts of a process share one render thread, so the canvas
// takes no lock of its own there. A 60 Hz timer on the message thread requests each
// frame; JUCE then holds the message-manager lock while it renders a requested frame
// with component painting on, and the editor is drawn and updated only inside it.

#include "CreateNodeMenu.h"
#include "KeyboardFocus.h"
#include "FileDialog.h"
#include "ModalOwner.h"
#include "OndrelTextEntryComponent.h"
#include "PatchFolderMenu.h"
#include "QueuedWindowEvents.h"
#include "ondrel/EditorListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JuceDrawContext;
class OndrelEditor;

class OndrelEditorComponent : public juce::Component,
                              public juce::ApplicationCommandTarget,
                              public juce::OpenGLRenderer,
                              public EditorListener,
                              private juce::Timer {
public:
    explicit OndrelEditorComponent(std::shared_ptr<OndrelEditor> editor);
    ~OndrelEditorComponent() override;

    OndrelEditor& GetEditor() const { return *_editor; }
    juce::OpenGLContext& GetOpenGLContext() { return _context; }
    // Frames drawn since construction (render thread writes, anyone reads).
    int GetFramesDrawn() const { return _framesDrawn.load(std::memory_order_acquire); }

    // juce::Component
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics&) override {}
    void resized() override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& invocation) override;

    // juce::OpenGLRenderer, on the render thread
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // EditorListener, on the message thread
    void ShowTextEntry(const std::string& title, const std::string& initialText) override;
    void ShowHelp(const std::string& nodeType) override;
    void ShowMenu(const Box& box, const std::vector<std::string>& items) override;
    void ShowCreateNodeMenu(Vec2 point) override;

    // The address ShowHelp opens for a node type.
    static juce::URL HelpAddress(const std::string& nodeType);
    // The centre of the view in whole pixels, y up: where created and inserted nodes go.
    Vec2 ViewCentre() const;
    // The open text-entry dialog, or null.
    juce::DialogWindow* GetTextEntryDialog() const { return _textDialog.getComponent(); }
    OndrelTextEntryComponent& GetTextEntry() { return _textEntry; }

protected:
    // Shows a pop-up menu at the mouse without blocking; `done` gets the chosen id, or 0.
    virtual void ShowPopupMenu(juce::PopupMenu menu, std::function<void(int)> done);
    // After each drawn frame, on the render thread, with the message thread held and
    // the frame's drawing flushed to the OpenGL surface.
    virtual void FrameDrawn() {}

private:
    void timerCallback() override;
    void _SendEvent(const char* type, const juce::MouseEvent& event, float wheelDeltaY = 0);
    // Inserts the file's patch; says why when it cannot, and what it left out.
    void _InsertPatchFile(const juce::File& file);
    // A warning over the window, which takes the keys back when it closes.
    void _ShowWarning(const juce::String& title, const std::string& text);
    void _ChoosePatchToInsert();
    // Undo, redo, cut, paste and delete hold off while a button is down: a drag keeps
    // history states and node indices across its events.
    bool _EditsAllowed() const { return !_pointerHeld; }

    // The canvas's buffer swaps are round trips on the window connection.
    juce::SharedResourcePointer<QueuedWindowEventWatch> _queuedWindowEvents;
    juce::SharedResourcePointer<KeyboardFocus> _keyboardFocus;
    juce::OpenGLContext _context;
    std::shared_ptr<OndrelEditor> _editor;
    std::unique_ptr<JuceDrawContext> _vg; // render thread only
    bool _fontsLoaded = false;            // render thread only
    bool _canDraw = false;                // render thread only
    // What the canvas opened, ended when it goes.
    ModalOwner _modals{*this};
    OndrelTextEntryComponent _textEntry;
    juce::Component::SafePointer<juce::DialogWindow> _textDialog;
    FileDialog _fileDialog{&_modals};
    PatchFolderListing _moduleListing{FirstModuleItemId};
    bool _pointerHeld = false;
    std::atomic<int> _framesDrawn{0};
};
