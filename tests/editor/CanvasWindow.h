#pragma once

// A canvas in a window of its own on the private X server, for the tests that put it on
// screen: its pop-up menus recorded instead of shown, a frame read back, mouse events
// handed to the window's peer or sent through the X server.

#include "../GuiTest.h"
#include "editor/OndrelEditorComponent.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The canvas with its pop-up menus recorded instead of shown, and a frame read back.
class TestCanvas : public OndrelEditorComponent {
public:
    using OndrelEditorComponent::OndrelEditorComponent;

    std::vector<std::function<void(int)>> menus;
    std::vector<juce::PopupMenu> shownMenus;

    // The next drawn frame's pixels, RGBA rows from the bottom.
    std::vector<unsigned char> Capture()
    {
        _capture = true;
        if (!PumpUntil([this] { return !_capture.load(); }))
            ADD_FAILURE() << "no frame was read back";
        return _pixels;
    }
    int width = 0, height = 0;
    // Run on the drawing thread after each frame, under the message-manager lock; set on the
    // message thread, which holds no frame then.
    std::function<void()> afterEachFrame;

protected:
    void ShowPopupMenu(juce::PopupMenu menu, std::function<void(int)> done) override
    {
        shownMenus.push_back(std::move(menu));
        menus.push_back(std::move(done));
    }
    void FrameDrawn() override
    {
        if (afterEachFrame)
            afterEachFrame();
        if (!_capture)
            return;
        using namespace juce::gl;
        width = getWidth();
        height = getHeight();
        _pixels.assign(size_t(width * height * 4), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
        _capture = false;
    }

private:
    std::atomic<bool> _capture{false};
    std::vector<unsigned char> _pixels;
};

// Counts the releases and keys the canvas has taken, so that a test knows when the X
// server's events have all arrived.
struct InputSeen : juce::MouseListener, juce::KeyListener {
    int releases = 0, keys = 0;
    void mouseUp(const juce::MouseEvent&) override { ++releases; }
    bool keyPressed(const juce::KeyPress&, juce::Component*) override
    {
        ++keys;
        return false;
    }
};

// A window holding a canvas, shown at once.
struct CanvasWindow {
    InputSeen seen; // outlives the canvas that calls it
    std::unique_ptr<juce::DocumentWindow> window;
    TestCanvas* canvas;

    explicit CanvasWindow(std::shared_ptr<OndrelEditor> editor, int width = 640, int height = 480)
    {
        window = std::make_unique<juce::DocumentWindow>("Canvas", juce::Colours::black, 0);
        window->setUsingNativeTitleBar(true);
        canvas = new TestCanvas(std::move(editor));
        canvas->setSize(width, height);
        canvas->addMouseListener(&seen, false);
        canvas->addKeyListener(&seen);
        window->setContentOwned(canvas, true);
        window->setTopLeftPosition(20, 20);
        window->setVisible(true);
    }
    bool WaitForFrames(int count)
    {
        const int start = canvas->GetFramesDrawn();
        return PumpUntil([&] { return canvas->GetFramesDrawn() >= start + count; });
    }
    // The command manager's keys on the canvas, as the program's windows have them.
    void UseKeyMappings(juce::ApplicationCommandManager& commands)
    {
        commands.registerAllCommandsForTarget(canvas);
        canvas->removeKeyListener(&seen);
        canvas->addKeyListener(commands.getKeyMappings());
        // Listeners run newest first, and the mappings keep the keys they use.
        canvas->addKeyListener(&seen);
    }
    juce::ComponentPeer& Peer() { return *window->getPeer(); }
    // A mouse event at a canvas point (whole pixels from its top-left corner).
    void Mouse(juce::Point<int> at, juce::ModifierKeys mods)
    {
        auto inPeer = Peer().getComponent().getLocalPoint(canvas, at).toFloat();
        Peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
    // A canvas point as xdotool's screen coordinates ("x y").
    std::string Screen(juce::Point<int> at) const
    {
        juce::Point<int> screen = canvas->localPointToGlobal(at);
        return std::to_string(screen.x) + " " + std::to_string(screen.y);
    }
    // Runs xdotool with the given actions while the message loop runs, as a user's
    // input, until the canvas has taken the releases and keys they make.
    void Send(const std::string& actions, int releases, int keys = 0)
    {
        const int releasesBefore = seen.releases, keysBefore = seen.keys;
        EXPECT_EQ(RunWhilePumping("xdotool " + actions), 0) << actions;
        EXPECT_TRUE(PumpUntil([&] { return seen.releases >= releasesBefore + releases && seen.keys >= keysBefore + keys; }))
            << actions << ": " << seen.releases - releasesBefore << " releases and " << seen.keys - keysBefore
            << " keys arrived";
    }
};

// A patch point to the canvas pixel (whole pixels from the top-left corner).
inline juce::Point<int> CanvasPixel(OndrelEditor& editor, Vec2 p)
{
    Vec2 size = editor.GetSize();
    Vec2 v = (p + editor.GetPan()) * editor.GetZoom();
    return {int(std::lround(size.x / 2 + v.x)), int(std::lround(size.y / 2 - v.y))};
}

// A node of the type at the position in the patch, committed as its own step.
inline OndrelNode* MakeNode(OndrelEditor& editor, OndrelPatch& patch, const std::string& type, Vec2 position)
{
    OndrelNode* node = patch.CreateNode(type, NewUUID());
    EXPECT_NE(node, nullptr) << type;
    if (node)
        node->SetPositionNow(position);
    editor.Commit();
    return node;
}

inline OndrelNode* MakeNode(OndrelEditor& editor, const std::string& type, Vec2 position)
{
    return MakeNode(editor, *editor.GetRootPatch(), type, position);
}
