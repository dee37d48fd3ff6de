#include "app/AfterAlerts.h"

#include "app/OndrelApplication.h"
#include "editor/KeyboardFocus.h"

#include <vector>

namespace {

// The program's window that stands in front of its other showing windows, if one shows.
juce::TopLevelWindow* FrontProgramWindow()
{
    std::vector<juce::Component*> showing;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (juce::TopLevelWindow* window = juce::TopLevelWindow::getTopLevelWindow(i); window->isShowing())
            showing.push_back(window);
    return static_cast<juce::TopLevelWindow*>(FrontWindow(showing));
}

// The program's window that has the X focus, if one has.
juce::Component* WindowWithXFocus()
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i); peer->isFocused())
            return &peer->getComponent();
    return nullptr;
}

// Once no dialog is open, gives the keyboard to the window in front (to a document's
// canvas): the framework sends every key to the one focused component, whichever window
// it is in, and without a window manager the X focus falls to the root window when an
// alert goes. The window an alert was raised over may stand behind another by then (one
// opened while it showed). Not while another program has the focus.
void KeysBackAfterAlert()
{
    // Later: an alert's window goes only after its callbacks have run, and what they
    // opened is up by then.
    juce::MessageManager::callAsync([] {
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 ||
            !(KeyboardFocusFellToRoot() || WindowWithXFocus() != nullptr))
            return;
        juce::Component* window = FrontProgramWindow();
        if (window == nullptr)
            return;
        // The window's X focus first: the framework may still count a canvas as focused.
        if (juce::ComponentPeer* peer = window->getPeer())
            peer->grabFocus();
        if (auto* document = dynamic_cast<OndrelApplication::MainWindow*>(window))
            document->GetContent().FocusCanvas();
        else
            window->grabKeyboardFocus();
    });
}

// Runs a function once after a delay. Unlike juce::Timer::callAfterDelay's, one still
// waiting when the program quits (the timers stop with the messages) goes with the
// program instead of leaking.
class DelayedCall : private juce::Timer, private juce::DeletedAtShutdown {
public:
    static void Start(int milliseconds, std::function<void()> function)
    {
        new DelayedCall(milliseconds, std::move(function));
    }

private:
    DelayedCall(int milliseconds, std::function<void()> function)
        : _function(std::move(function))
    {
        startTimer(milliseconds);
    }

    void timerCallback() override
    {
        const std::function<void()> function = std::move(_function);
        delete this;
        function();
    }

    std::function<void()> _function;
};

} // namespace

void KeysAfterAlert::componentBeingDeleted(juce::Component& alert)
{
    alert.removeComponentListener(this);
    KeysBackAfterAlert();
    delete this;
}

void WhenNoModalWindow(std::function<void()> then, int tries)
{
    juce::ModalComponentManager& modal = *juce::ModalComponentManager::getInstance();
    if (modal.getNumModalComponents() > 0) {
        modal.attachCallback(modal.getModalComponent(0), juce::ModalCallbackFunction::create([then](int) {
            // The window goes only after its callbacks have run, and then posts the
            // hand-back of the keys.
            juce::MessageManager::callAsync(
                [then] { juce::MessageManager::callAsync([then] { WhenNoModalWindow(then); }); });
        }));
        return;
    }
    juce::TopLevelWindow* front = FrontProgramWindow();
    // Keys typed meanwhile first (Ctrl+Q stops what waits here), which the requests to the X
    // server may have left waiting.
    const bool keysWaiting = WakeForWaitingXEvents();
    if (tries > 0 && ((front != nullptr && !front->isActiveWindow()) || keysWaiting)) {
        DelayedCall::Start(20, [then, tries] { WhenNoModalWindow(then, tries - 1); });
        return;
    }
    then();
}
