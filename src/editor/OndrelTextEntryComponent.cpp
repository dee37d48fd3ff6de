/*
 * Builds the dialog content: a single-line text field above Cancel and Ok buttons, laid out at
 * fixed pixels within its 345 by 185 size. Return in the field takes the same path as Ok; both
 * buttons close the surrounding dialog by ending its modal state, and only Ok hands the field's
 * text to callback.
 */
#include "OndrelTextEntryComponent.h"

OndrelTextEntryComponent::OndrelTextEntryComponent()
{
    _textEditor = std::make_unique<juce::TextEditor>("new text editor");
    addAndMakeVisible(*_textEditor);
    _textEditor->setMultiLine(false);
    _textEditor->setReturnKeyStartsNewLine(false);
    _textEditor->setReadOnly(false);
    _textEditor->setScrollbarsShown(true);
    _textEditor->setCaretVisible(true);
    _textEditor->setPopupMenuEnabled(true);
    // Escape goes on to the dialog, which closes on it; the field would swallow it.
    _textEditor->setEscapeAndReturnKeysConsumed(false);
    _textEditor->onReturnKey = [this] { buttonClicked(_okButton.get()); };
    _textEditor->setText({});

    _okButton = std::make_unique<juce::TextButton>("new button");
    addAndMakeVisible(*_okButton);
    _okButton->setButtonText("Ok");
    _okButton->addListener(this);

    _cancelButton = std::make_unique<juce::TextButton>("new button");
    addAndMakeVisible(*_cancelButton);
    _cancelButton->setButtonText("Cancel");
    _cancelButton->addListener(this);

    setSize(345, 185);
}

OndrelTextEntryComponent::~OndrelTextEntryComponent()
{
    _textEditor = nullptr;
    _okButton = nullptr;
    _cancelButton = nullptr;
}

void OndrelTextEntryComponent::resized()
{
    // The field is 328 wide at x 8, leaving 9 pixels on the right of the 345-wide component.
    _textEditor->setBounds(8, 8, 328, 136);
    _okButton->setBounds(184, 152, 150, 24);
    _cancelButton->setBounds(16, 152, 150, 24);
}

void OndrelTextEntryComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colours::white); }

void OndrelTextEntryComponent::buttonClicked(juce::Button* button)
{
    if (button == _okButton.get()) {
        // Copied first: the callback may show the dialog again and replace itself.
        auto done = callback;
        const juce::String text = _textEditor->getText();
        // Closing before calling lets a callback that opens the dialog again keep it open.
        _CloseDialog();
        if (done)
            done(text);
    } else if (button == _cancelButton.get()) {
        _CloseDialog();
    }
}

void OndrelTextEntryComponent::_CloseDialog()
{
    // When the component sits in no DialogWindow, closing does nothing.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(0);
}
