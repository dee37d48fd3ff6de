#pragma once

// The content of the text-entry dialog: a one-line text field with "Ok" and "Cancel".
// The editor component keeps one and shows the same object every time.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OndrelTextEntryComponent : public juce::Component, public juce::Button::Listener {
public:
    OndrelTextEntryComponent();
    ~OndrelTextEntryComponent() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    // "Ok" passes the text to `callback` and closes the dialog; "Cancel" only closes it.
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button*) override {}

    juce::TextEditor& GetTextEditor() { return *_textEditor; }
    juce::TextButton& GetOkButton() { return *_okButton; }
    juce::TextButton& GetCancelButton() { return *_cancelButton; }

    // Called with the text when "Ok" is pressed; set before each showing.
    std::function<void(juce::String)> callback;

private:
    void _CloseDialog();

    std::unique_ptr<juce::TextEditor> _textEditor;
    std::unique_ptr<juce::TextButton> _okButton;
    std::unique_ptr<juce::TextButton> _cancelButton;
};
