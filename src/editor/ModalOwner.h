#pragma once

// Dialogs, menus and alerts are modal for the whole process: inside the plug-in, for every
// instance the host has loaded. A window marks what it opens as its own, so that closing
// the window ends only those (and what they opened in turn), never another window's.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ModalOwner {
public:
    ModalOwner();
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

private:
    juce::int64 _id;
};
