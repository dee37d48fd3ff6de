/*
 * Builds the welcome screen at a fixed size of 500 by 380, with hand-placed bounds. The
 * constructor styles the children, hides every link button and label whose GetLink is empty, and
 * listens to the buttons. buttonClicked passes each click to the matching Actions function. Links
 * come from configured addresses, or for the manual, a README beside the executable.
 */
#include "app/OndrelWelcomeComponent.h"

#include "editor/ProjectAddresses.h"
#include "editor/ResourceImage.h"

namespace {

void SetImage(juce::ImageButton& button, const char* resource, const juce::String& tooltip = {})
{
    const juce::Image image = ResourceImage(resource);
    // One image serves the normal, over and down states, so the button looks the same when hovered
    // or pressed. A hit-test alpha threshold of 0 makes its whole area clickable.
    button.setImages(false, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {}, 0.0f);
    button.setTooltip(tooltip);
}

void SetLabel(juce::Label& label, const juce::String& text, float height, juce::Colour colour,
              juce::Colour editorText = juce::Colours::black)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(height, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    // A transparent colour leaves the label's text colour to the look-and-feel.
    if (!colour.isTransparent())
        label.setColour(juce::Label::textColourId, colour);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour(juce::TextEditor::textColourId, editorText);
}

juce::URL AddressURL(const char* address)
{
    // A null or empty address gives an empty URL, which hides the button that would use it.
    return address && *address ? juce::URL(address) : juce::URL();
}

} // namespace

OndrelWelcomeComponent::OndrelWelcomeComponent(Actions actions, bool showAtStart)
    : _actions(std::move(actions))
{
    const juce::Colour crimson = juce::Colours::crimson, none = juce::Colours::transparentBlack;
    SetImage(newPatchButton, "NewPatch_png", "Create a new patch.");
    SetImage(logo, "Icon_png");
    SetLabel(title, "Welcome to Ondrel 3", 36, juce::Colour(82, 82, 82));
    title.setJustificationType(juce::Justification::centred);
    SetImage(exampleButton, "Examples_png");
    SetImage(communityButton, "Community_png");
    SetImage(manualButton, "Manual_png");
    SetImage(firstSocialButton, "Updates_png");
    SetImage(secondSocialButton, "Source_png");
    SetLabel(exampleLabel, "Open example patch\n", 14, none, juce::Colour(1, 1, 1));
    SetLabel(communityLabel, "Join the Ondrel forum", 14, none);
    SetLabel(manualLabel, "Read manual", 14, none);
    SetLabel(firstSocialLabel, "Follow Ondrel's news", 14, none);
    SetLabel(secondSocialLabel, "Read Ondrel's source code", 14, none);
    SetLabel(headingOne, "New to Ondrel?", 22, crimson);
    SetLabel(headingTwo, "We're Social!", 22, crimson);

    // Every child is shown first; the loop below then hides the links that have no address.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &newPatchButton, &logo, &title, &exampleButton, &communityButton, &manualButton, &firstSocialButton,
             &secondSocialButton, &exampleLabel, &communityLabel, &manualLabel, &firstSocialLabel,
             &secondSocialLabel, &headingOne, &headingTwo, &startToggle})
        addAndMakeVisible(child);
    // A link without an address would do nothing.
    for (auto [button, label] : {std::pair{&communityButton, &communityLabel}, std::pair{&manualButton, &manualLabel},
                                 std::pair{&firstSocialButton, &firstSocialLabel},
                                 std::pair{&secondSocialButton, &secondSocialLabel}}) {
        // The manual stays visible when either a manual address is set or README.md sits beside
        // the executable.
        const bool linked = !GetLink(button).isEmpty();
        button->setVisible(linked);
        label->setVisible(linked);
    }
    // The second heading is shown only when at least one social link is.
    headingTwo.setVisible(firstSocialButton.isVisible() || secondSocialButton.isVisible());
    // The logo is listened to as well. A click on it finds no link in buttonClicked and does
    // nothing.
    for (juce::Button* button : std::initializer_list<juce::Button*>{
             &newPatchButton, &logo, &exampleButton, &communityButton, &manualButton, &firstSocialButton,
             &secondSocialButton, &startToggle})
        button->addListener(this);

    setSize(500, 380);
    // Setting the state without a notification keeps the constructor from calling setShowAtStart.
    startToggle.setToggleState(showAtStart, juce::dontSendNotification);
}

OndrelWelcomeComponent::~OndrelWelcomeComponent() = default;

void OndrelWelcomeComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colour(233, 233, 233));
    // A grey band from y = 64 to y = 336 lies behind the content, while the toggle at y = 345 sits
    // below it on white.
    g.fillRect(1, 64, 500, 272);
}

void OndrelWelcomeComponent::resized()
{
    newPatchButton.setBounds(60, 244, 120, 40);
    logo.setBounds(40, 96, 160, 144);
    title.setBounds(24, 8, 456, 48);
    exampleButton.setBounds(232, 117, 22, 22);
    communityButton.setBounds(232, 183, 22, 22);
    manualButton.setBounds(232, 150, 22, 22);
    firstSocialButton.setBounds(232, 288, 22, 22);
    secondSocialButton.setBounds(232, 254, 22, 22);
    exampleLabel.setBounds(260, 116, 248, 24);
    communityLabel.setBounds(259, 183, 256, 24);
    manualLabel.setBounds(261, 148, 208, 24);
    firstSocialLabel.setBounds(260, 285, 264, 24);
    secondSocialLabel.setBounds(259, 253, 264, 24);
    headingOne.setBounds(232, 83, 264, 24);
    headingTwo.setBounds(232, 219, 264, 24);
    startToggle.setBounds(10, 345, 280, 24);
}

juce::URL OndrelWelcomeComponent::GetLink(juce::Button* button) const
{
    if (button == &manualButton) {
        if (const juce::URL manual = AddressURL(ONDREL_MANUAL_URL); !manual.isEmpty())
            return manual;
        // Without an online manual, the README that travels beside the program.
        const juce::File readme =
            juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("README.md");
        return readme.existsAsFile() ? juce::URL(readme) : juce::URL();
    }
    if (button == &communityButton)
        return AddressURL(ONDREL_COMMUNITY_URL);
    if (button == &firstSocialButton)
        return AddressURL(ONDREL_SOCIAL_URL_1);
    if (button == &secondSocialButton)
        return AddressURL(ONDREL_SOCIAL_URL_2);
    return {};
}

void OndrelWelcomeComponent::buttonClicked(juce::Button* button)
{
    if (button == &newPatchButton) {
        _actions.newPatch();
    }
    else if (button == &exampleButton) {
        juce::PopupMenu menu;
        _actions.fillExamples(menu);
        // The menu's callback holds its own copy of openExample rather than this component. A menu
        // dismissed without a choice passes 0, which openExample gets as well.
        auto open = _actions.openExample;
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&exampleButton),
                           [open](int id) { open(id); });
    }
    else if (button == &startToggle) {
        _actions.setShowAtStart(startToggle.getToggleState());
    }
    else if (const juce::URL link = GetLink(button); !link.isEmpty()) {
        _actions.openLink(link);
    }
}
