/*
 * Defers work until no modal window is open and no queued window input is waiting, checking again
 * after each modal answer and after each message-loop turn.
 */
#include "app/AfterAlerts.h"

#include "editor/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

void WhenNoModalWindow(std::function<void()> then)
{
    juce::ModalComponentManager& modal = *juce::ModalComponentManager::getInstance();
    if (modal.getNumModalComponents() > 0) {
        // Runs when the topmost modal closes, then checks again on a later turn, since another
        // modal may be open by then.
        modal.attachCallback(modal.getModalComponent(0), juce::ModalCallbackFunction::create([then](int) {
            juce::MessageManager::callAsync([then] { WhenNoModalWindow(then); });
        }));
        return;
    }
    // The input first, read by the framework on the message loop's next turn.
    if (WindowEventsWaiting()) {
        juce::MessageManager::callAsync([then] { WhenNoModalWindow(then); });
        return;
    }
    then();
}
