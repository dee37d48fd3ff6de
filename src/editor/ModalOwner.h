#pragma once

// Dialogs, menus and alerts are modal for the whole process: inside the plug-in, for every
// instance the host has loaded. A window marks what it opens as its own, so that closing
// the window ends only those (and what they opened in turn), never another window's.
//
// Which windows a dialog blocks is decided here. In the program, every window (JUCE's own
// rule). A window made a dialog scope of its own (each plug-in instance's) is blocked only
// by the dialogs opened from it, and those only by what was opened over them from it: the
// other instances' windows and dialogs take their input meanwhile. JUCE asks only the
// front modal component, so each modal class of ours is a ScopedModal, which also hands the
// keyboard focus on before its window leaves the screen.

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ModalOwner {
public:
    // `opener`: the component whose window what this owner opens belongs to.
    explicit ModalOwner(juce::Component& opener);
    ModalOwner(const ModalOwner&) = delete;
    ModalOwner& operator=(const ModalOwner&) = delete;

    // Held around a call that opens a dialog, menu, alert or file chooser: what became
    // modal meanwhile is marked as the owner's when this goes.
    class Opening {
    public:
        explicit Opening(ModalOwner& owner);
        ~Opening();
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;

    private:
        ModalOwner& _owner;
        std::vector<juce::Component*> _before;
    };

    // Ends the owner's modal components that are still open, and those opened over them
    // that nobody marked (a file chooser's overwrite prompt, a text field's menu). They
    // leave the screen when the message loop next runs.
    void EndAll();

    // The top-level window's dialogs, and those of the components inside it, block only it.
    static void KeepDialogsTo(juce::Component& window);
    // The modal component in front of those that block the component; null when none does.
    // For null, the one in front of those that block every window.
    static juce::Component* Blocker(const juce::Component* component);
    // For a modal component's canModalEventBeSentToComponent.
    static bool LetsThrough(const juce::Component* component);
    // The window that input to the component is for: its top-level window, or for a
    // dialog, the window of its own that it blocks; null for a dialog that blocks every window.
    static juce::Component* WindowFor(const juce::Component& component);
    static bool BlocksEveryWindow(const juce::Component& modal);

private:
    juce::Component& _opener;
    juce::int64 _id;
};

// A modal component that blocks the windows of its scope only. A click in one of them
// brings forward what blocks the window clicked, which may be another instance's dialog
// than the one in front; where a dialog blocks every window, JUCE's own answer stands.
template <typename Base>
class ScopedModal : public Base {
public:
    using Base::Base;
    ~ScopedModal() override { KeyboardFocus::HandOn(*this); }
    ScopedModal(const ScopedModal&) = delete;
    ScopedModal& operator=(const ScopedModal&) = delete;

    // Before its window unmaps, which follows.
    void visibilityChanged() override
    {
        if (!this->isVisible())
            KeyboardFocus::HandOn(*this);
        Base::visibilityChanged();
    }

    bool canModalEventBeSentToComponent(const juce::Component* component) override
    {
        return ModalOwner::LetsThrough(component);
    }
    void inputAttemptWhenModal() override
    {
        if (ModalOwner::BlocksEveryWindow(*this))
            Base::inputAttemptWhenModal();
        else
            KeyboardFocus::BringDialogForward();
    }
};
