#pragma once

// The welcome screen: a new patch, the example patches, the community and the
// manual, two more links, and whether the screen shows when the program starts.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OndrelWelcomeComponent : public juce::Component, public juce::Button::Listener {
public:
    // What the buttons ask of the program.
    struct Actions {
        std::function<void()> newPatch;
        std::function<void(juce::PopupMenu&)> fillExamples;
        std::function<void(int id)> openExample;
        std::function<void(bool show)> setShowAtStart;
        // Opens an address or a local file; empty ones never get here.
        std::function<void(const juce::URL&)> openLink;
    };

    OndrelWelcomeComponent(Actions actions, bool showAtStart);
    ~OndrelWelcomeComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // The link of a button: the README beside the program for the manual, the
    // configured addresses for the others; empty when there is none.
    juce::URL GetLink(juce::Button* button) const;

    juce::ImageButton newPatchButton, logo, exampleButton, communityButton, manualButton, firstSocialButton,
        secondSocialButton;
    juce::Label title, exampleLabel, communityLabel, manualLabel, firstSocialLabel, secondSocialLabel, headingOne,
        headingTwo;
    juce::ToggleButton startToggle{"Show this window when Ondrel opens"};

private:
    Actions _actions;
};
