// The program's windows on a private X server with Mesa's software OpenGL: the welcome
// screen on its own with stand-in actions, then the application object itself starting
// with one document window (never two OpenGL windows at once): its content's layout, keys
// typed before any click, the welcome window as the X server sees it and its links, the
// save prompt and the text-entry dialog. Every test runs under a watchdog. The program
// quits by a message that stays sent and stops every later message, so each test that
// quits (its name says so) runs in a process of its own.

#include "../GuiTest.h"
#include "ApplicationFixture.h"
#include "app/OndrelApplication.h"
#include "app/OndrelWelcomeComponent.h"
#include "editor/OndrelEditorComponent.h"
#include "editor/ProjectAddresses.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelPatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

struct Calls {
    int newPatch = 0;
    int fillExamples = 0;
    std::vector<int> openedExamples;
    std::vector<bool> showAtStart;
    std::vector<juce::String> links;

    OndrelWelcomeComponent::Actions Actions()
    {
        OndrelWelcomeComponent::Actions actions;
        actions.newPatch = [this] { ++newPatch; };
        actions.fillExamples = [this](juce::PopupMenu& menu) {
            ++fillExamples;
            menu.addItem(2000, "An example");
        };
        actions.openExample = [this](int id) { openedExamples.push_back(id); };
        actions.setShowAtStart = [this](bool show) { showAtStart.push_back(show); };
        actions.openLink = [this](const juce::URL& link) { links.push_back(link.toString(false)); };
        return actions;
    }
};

// The X server's id of a window on the desktop, for xdotool and xwininfo.
std::string XWindowId(juce::Component& window)
{
    return std::to_string(reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle()));
}

// The X server's view of a window: "IsViewable" when mapped, "IsUnMapped" when hidden.
std::string MapState(juce::Component& window)
{
    juce::ChildProcess xwininfo;
    if (!xwininfo.start("xwininfo -id " + XWindowId(window)))
        return "no xwininfo";
    return xwininfo.readAllProcessOutput()
        .fromFirstOccurrenceOf("Map State: ", false, false)
        .upToFirstOccurrenceOf("\n", false, false)
        .toStdString();
}

// A property of a window as the X server holds it, as xprop prints it ("NAME = value").
std::string XProperty(juce::Component& window, const std::string& name)
{
    juce::ChildProcess xprop;
    if (!xprop.start("xprop -notype -id " + XWindowId(window) + " " + name))
        return "no xprop";
    return xprop.readAllProcessOutput().trim().toStdString();
}

// Keys typed into a window as a user does: the window takes the X focus first (what a
// window manager does on a click) and the program hears of it before the first key.
int TypeInto(juce::Component& window, const std::string& keys)
{
    if (int status = RunWhilePumping("xdotool windowfocus --sync " + XWindowId(window)); status != 0)
        return status;
    if (!PumpUntil([&] { return window.hasKeyboardFocus(true); }))
        return -1;
    return RunWhilePumping("xdotool key " + keys);
}

OndrelApplication::MainWindow& OnlyDocumentWindow(OndrelApplication& application)
{
    EXPECT_EQ(application.GetWindows().Count(), 1u);
    return *static_cast<OndrelApplication::MainWindow*>(application.GetWindows().Get(0));
}

} // namespace

TEST(WelcomeComponent, ChildrenSitWhereTheyBelongAtAnySize)
{
    Watchdog watchdog(60);
    Calls calls;
    OndrelWelcomeComponent welcome(calls.Actions(), true);
    EXPECT_EQ(welcome.getBounds(), juce::Rectangle<int>(0, 0, 500, 380));
    struct Case {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {&welcome.newPatchButton, {60, 244, 120, 40}},   {&welcome.logo, {40, 96, 160, 144}},
        {&welcome.title, {24, 8, 456, 48}},               {&welcome.exampleButton, {232, 117, 22, 22}},
        {&welcome.communityButton, {232, 183, 22, 22}},   {&welcome.manualButton, {232, 150, 22, 22}},
        {&welcome.firstSocialButton, {232, 288, 22, 22}}, {&welcome.secondSocialButton, {232, 254, 22, 22}},
        {&welcome.exampleLabel, {260, 116, 248, 24}},     {&welcome.communityLabel, {259, 183, 256, 24}},
        {&welcome.manualLabel, {261, 148, 208, 24}},      {&welcome.firstSocialLabel, {260, 285, 264, 24}},
        {&welcome.secondSocialLabel, {259, 253, 264, 24}}, {&welcome.headingOne, {232, 83, 264, 24}},
        {&welcome.headingTwo, {232, 219, 264, 24}},       {&welcome.startToggle, {10, 345, 280, 24}},
    };
    for (const juce::Rectangle<int> size : {juce::Rectangle<int>(0, 0, 500, 380), juce::Rectangle<int>(0, 0, 90, 70)}) {
        welcome.setBounds(size);
        for (const Case& c : cases) {
            EXPECT_EQ(c.child->getBounds(), c.bounds) << c.child->getName() << " at width " << size.getWidth();
            EXPECT_EQ(c.child->getParentComponent(), &welcome);
        }
    }
    EXPECT_EQ(welcome.title.getText(), "Welcome to Ondrel 3");
    EXPECT_EQ(welcome.headingOne.getText(), "New to Ondrel?");
    EXPECT_EQ(welcome.headingTwo.getText(), "We're Social!");
    EXPECT_EQ(welcome.startToggle.getButtonText(), "Show this window when Ondrel opens");
    EXPECT_EQ(welcome.newPatchButton.getTooltip(), "Create a new patch.");
    EXPECT_FALSE(welcome.title.isEditable());

    // White, with the grey band behind the middle where no child covers it.
    welcome.setBounds(0, 0, 500, 380);
    const juce::Image picture = welcome.createComponentSnapshot(welcome.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(picture.getPixelAt(3, 30).getARGB(), juce::Colours::white.getARGB());
    EXPECT_EQ(picture.getPixelAt(5, 300).getARGB(), juce::Colour(233, 233, 233).getARGB());
    EXPECT_EQ(picture.getPixelAt(5, 340).getARGB(), juce::Colours::white.getARGB());
    // The pictures are compiled in.
    EXPECT_TRUE(welcome.logo.getNormalImage().isValid());
    EXPECT_TRUE(welcome.newPatchButton.getNormalImage().isValid());
}

TEST(WelcomeComponent, ButtonsAskTheProgramAndTheToggleKeepsItsSetting)
{
    Watchdog watchdog(60);
    Calls calls;
    OndrelWelcomeComponent welcome(calls.Actions(), false);
    EXPECT_FALSE(welcome.startToggle.getToggleState());
    EXPECT_TRUE(calls.showAtStart.empty()); // set without a notification

    welcome.newPatchButton.triggerClick();
    welcome.newPatchButton.triggerClick();
    welcome.logo.triggerClick();
    welcome.startToggle.triggerClick();
    welcome.startToggle.triggerClick();
    PumpUntil([&] { return calls.showAtStart.size() == 2; });
    EXPECT_EQ(calls.newPatch, 2);
    EXPECT_EQ(calls.showAtStart, (std::vector<bool>{true, false}));

    // A link without an address does nothing; one with an address opens it.
    std::vector<juce::String> expected;
    for (const char* address : {ONDREL_COMMUNITY_URL, ONDREL_SOCIAL_URL_1, ONDREL_SOCIAL_URL_2})
        if (*address)
            expected.push_back(juce::URL(address).toString(false));
    welcome.communityButton.triggerClick();
    welcome.firstSocialButton.triggerClick();
    welcome.secondSocialButton.triggerClick();
    // Clicks arrive as messages, in order: one on New Patch after them marks when every
    // one before it has been handled.
    welcome.newPatchButton.triggerClick();
    PumpUntil([&] { return calls.newPatch == 3; });
    EXPECT_EQ(calls.links, expected);
    EXPECT_EQ(calls.newPatch, 3);
}

TEST(WelcomeComponent, ShowsALinkOnlyWhenItHasAnAddress)
{
    Watchdog watchdog(60);
    Calls calls;
    OndrelWelcomeComponent welcome(calls.Actions(), true);
    // The manual is the README beside the program (here the test program) unless the
    // build names an online one.
    ASSERT_FALSE(welcome.GetLink(&welcome.manualButton).isEmpty());
    const bool community = *ONDREL_COMMUNITY_URL, firstSocial = *ONDREL_SOCIAL_URL_1,
               secondSocial = *ONDREL_SOCIAL_URL_2;
    const std::map<juce::Component*, bool> links = {
        {&welcome.communityButton, community},      {&welcome.communityLabel, community},
        {&welcome.firstSocialButton, firstSocial},   {&welcome.firstSocialLabel, firstSocial},
        {&welcome.secondSocialButton, secondSocial}, {&welcome.secondSocialLabel, secondSocial},
        {&welcome.headingTwo, firstSocial || secondSocial},
    };
    for (juce::Component* child : welcome.getChildren()) {
        const auto link = links.find(child);
        EXPECT_EQ(child->isVisible(), link == links.end() || link->second)
            << "child " << welcome.getIndexOfChildComponent(child);
    }
}

TEST(WelcomeComponent, DismissingTheExamplePopupOpensNothing)
{
    Watchdog watchdog(60);
    Calls calls;
    OndrelWelcomeComponent welcome(calls.Actions(), true);
    welcome.addToDesktop(0);
    welcome.setVisible(true);
    welcome.exampleButton.triggerClick();
    ASSERT_TRUE(PumpUntil([&] { return calls.fillExamples == 1; }));
    // Once the menu is up, dismiss it the way a click elsewhere does. The menu also dismisses
    // itself when its window is not in the foreground, which a slow start under Xvfb can
    // bring about first: either way it ends with no choice.
    ASSERT_TRUE(PumpUntil([&] { return juce::PopupMenu::dismissAllActiveMenus() || !calls.openedExamples.empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return !calls.openedExamples.empty(); }));
    // The id 0 of a dismissed menu; the program ignores ids it did not hand out.
    EXPECT_EQ(calls.openedExamples, std::vector<int>{0});
    welcome.removeFromDesktop();
}

TEST_F(ApplicationTest, StartsWithOneUntitledWindowWhoseContentFollowsItsSize)
{
    Watchdog watchdog(120);
    ASSERT_EQ(_application->GetWindows().Count(), 1u);
    auto* window = dynamic_cast<OndrelApplication::MainWindow*>(_application->GetWindows().Get(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Untitled.ondrel - Ondrel");
    EXPECT_TRUE(window->isVisible());
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    EXPECT_FALSE(welcome->isVisible());

    MainContentComponent& content = window->GetContent();
    EXPECT_EQ(content.getWidth(), 1024);
    EXPECT_EQ(content.getHeight(), 768);
    auto* editor = FindChild<OndrelEditorComponent>(content);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), content.getLocalBounds());
    auto* label = FindChild<juce::Label>(*editor);
    auto* menu = FindChild<juce::ImageButton>(*editor);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(814, 738, 200, 20));
    EXPECT_EQ(menu->getBounds(), juce::Rectangle<int>(10, 10, 64, 64));
    EXPECT_TRUE(menu->getNormalImage().isValid());
    // With no device the label says so instead of showing a load, in the canvas's colour
    // for its load figure, over that figure (the canvas is black) and inside the window.
    EXPECT_EQ(label->getText(), "No audio device");
    const DrawColour figure = OndrelEditor::LoadTextColour();
    EXPECT_EQ(label->findColour(juce::Label::textColourId),
              juce::Colour::fromFloatRGBA(figure.r, figure.g, figure.b, figure.a));
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId), juce::Colours::black);
    EXPECT_TRUE(content.getLocalBounds().contains(label->getBounds()));
    const juce::Font font = label->getFont();
    EXPECT_LE(font.getStringWidthFloat(label->getText()), label->getWidth() - label->getBorderSize().getLeftAndRight());

    content.setSize(800, 600);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 600));
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(590, 570, 200, 20));
    EXPECT_EQ(menu->getBounds(), juce::Rectangle<int>(10, 10, 64, 64));

    // Ids no example menu handed out open nothing: a dismissed menu's 0, the quit command's.
    _application->OpenExample(0);
    _application->OpenExample(juce::StandardApplicationCommandIDs::quit);
    EXPECT_EQ(_application->GetWindows().Count(), 1u);
}

TEST_F(ApplicationTest, QuitClosesAnUnchangedDocumentWithoutAPrompt)
{
    Watchdog watchdog(120);
    _application->systemRequestedQuit();
    ASSERT_TRUE(PumpUntil([&] { return _application->GetWindows().Count() == 0u; }));
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

// Real keys through the X server into windows that were never clicked. No window
// manager runs here: xdotool gives the focus as one would.
TEST_F(ApplicationTest, EditingKeysReachANewOrOpenedDocumentWithoutAClick)
{
    Watchdog watchdog(120);
    auto typeKeys = [&](const char* which) {
        OndrelApplication::MainWindow& window = OnlyDocumentWindow(*_application);
        OndrelEditor& editor = *window.GetDocument().GetEditor();
        ASSERT_TRUE(PumpUntil([&] { return MapState(window) == "IsViewable"; })) << which;
        const float zoom = editor.GetZoom();
        ASSERT_EQ(TypeInto(window, "equal"), 0);
        EXPECT_TRUE(PumpUntil([&] { return editor.GetZoom() == zoom * 1.1f; })) << which << ": = did not zoom in";

        editor.CreateNode("Constant", Vec2(0, 0));
        const size_t nodes = editor.GetRootPatch()->GetNodes().size();
        ASSERT_EQ(RunWhilePumping("xdotool key ctrl+z"), 0);
        EXPECT_TRUE(PumpUntil([&] { return editor.GetRootPatch()->GetNodes().size() == nodes - 1; }))
            << which << ": Ctrl+Z did not undo";
    };
    typeKeys("new document");

    const juce::File file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("saved.ondrel");
    {
        // Spread out, so that the smallest zoom for the patch's size stays below the view's.
        OndrelEditor& editor = *OnlyDocumentWindow(*_application).GetDocument().GetEditor();
        editor.CreateNode("Noise", Vec2(-400, -300));
        editor.CreateNode("Noise", Vec2(400, 300));
        const std::optional<std::vector<char>> text = editor.Save();
        ASSERT_TRUE(text);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(text->data(), text->size()));
    }
    // One OpenGL window at a time.
    _application->GetWindows().DeleteAll();
    auto document = std::make_unique<OndrelDocument>();
    ASSERT_TRUE(document->loadFrom(file, false).wasOk());
    _application->ShowDocumentWindow(std::move(document));
    typeKeys("opened document");
}

TEST_F(ApplicationTest, WelcomeWindowIsMappedOnlyWhileShown)
{
    Watchdog watchdog(120);
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(welcome->getPeer(), nullptr);
    // Started with the setting off, as with a document to open, it stays hidden.
    HandleUntilIdle();
    EXPECT_EQ(MapState(*welcome), "IsUnMapped");
    EXPECT_FALSE(welcome->isVisible());

    // Escape and a close request hide it; a document is open, so the program goes on.
    _application->ShowWelcomeWindow();
    ASSERT_TRUE(PumpUntil([&] { return MapState(*welcome) == "IsViewable"; }));
    // Titled, so that a window manager does not show it as an unnamed window (the
    // framework sets no _NET_WM_NAME, so window managers read this).
    EXPECT_EQ(XProperty(*welcome, "WM_NAME"), "WM_NAME = \"Welcome to Ondrel\"");
    // On a loaded machine an Escape now and then never reaches the program (seen with X
    // and the program both giving the window the focus); a user would press it again.
    for (int presses = 0; presses < 3 && welcome->isVisible(); ++presses) {
        ASSERT_EQ(TypeInto(*welcome, "Escape"), 0);
        PumpUntil([&] { return !welcome->isVisible(); }, 20);
    }
    EXPECT_TRUE(PumpUntil([&] { return MapState(*welcome) == "IsUnMapped"; })) << "Escape left it on screen";
    EXPECT_FALSE(welcome->isVisible());

    _application->ShowWelcomeWindow();
    ASSERT_TRUE(PumpUntil([&] { return MapState(*welcome) == "IsViewable"; }));
    welcome->userTriedToCloseWindow(); // what a window manager's close request arrives as
    EXPECT_TRUE(PumpUntil([&] { return MapState(*welcome) == "IsUnMapped"; })) << "closing left it on screen";
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F(ApplicationTest, ManualLinkOpensItsPageInTheBrowser)
{
    Watchdog watchdog(60);
    StandInBrowser browser;
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    auto* screen = dynamic_cast<OndrelWelcomeComponent*>(welcome->getContentComponent());
    ASSERT_NE(screen, nullptr);
    juce::URL manual(ONDREL_MANUAL_URL);
    if (manual.isEmpty()) // the README beside the program, here the test program
        manual = juce::URL(juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("README.md"));
    screen->manualButton.triggerClick();
    EXPECT_EQ(browser.NextOpened(), manual.toString(false).toStdString());
    // The opener is reaped once it ends, and no shell is left behind it.
    EXPECT_TRUE(PumpUntil([] { return ChildStates("xdg-open").empty() && ChildStates("sh").empty(); }))
        << "xdg-open \"" << ChildStates("xdg-open") << "\", sh \"" << ChildStates("sh") << "\"";
}

// Where no browser can be started, "Read manual" says so in an alert that names where the
// manual is, prints nothing to the console and leaves no child unreaped: with no opener
// on PATH at all, and with one that finds no browser (as xdg-open exits 3 then).
TEST_F(ApplicationTest, ManualLinkWithNoBrowserSaysWhereTheManualIs)
{
    Watchdog watchdog(60);
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    auto* screen = dynamic_cast<OndrelWelcomeComponent*>(welcome->getContentComponent());
    ASSERT_NE(screen, nullptr);
    const juce::String manual =
        juce::String(ONDREL_MANUAL_URL).isNotEmpty()
            ? juce::String(ONDREL_MANUAL_URL)
            : juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("README.md").getFullPathName();
    const std::string oldPath = std::getenv("PATH");
    const std::filesystem::path bin =
        std::filesystem::temp_directory_path() / ("ondrel-no-browser-" + std::to_string(getpid()));
    struct Case {
        const char* name;
        const char* opener; // the stand-in xdg-open's script, or none
    } cases[] = {
        {"no opener", nullptr},
        {"an opener that finds no browser", "#!/bin/sh\necho \"xdg-open: no method available\" >&2\nexit 3\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        if (c.opener) {
            std::ofstream(bin / "xdg-open") << c.opener;
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        setenv("PATH", bin.c_str(), 1);
        testing::internal::CaptureStderr();
        screen->manualButton.triggerClick();
        juce::AlertWindow* alert = nullptr;
        const bool alerted = PumpUntil([&] { return (alert = FindWindow<juce::AlertWindow>()) != nullptr; });
        setenv("PATH", oldPath.c_str(), 1);
        // The opener has ended by the time the alert shows: what is left to print, the program
        // prints before it is idle.
        HandleUntilIdle();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        ASSERT_TRUE(alerted) << c.name;
        EXPECT_EQ(alert->getName(), "No web browser found") << c.name;
        EXPECT_TRUE(alert->getDescription().contains("\n" + manual + "\n")) << c.name << ": " << alert->getDescription();
        alert->exitModalState(0);
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>() == nullptr; })) << c.name;
        EXPECT_EQ(ChildStates("xdg-open") + ChildStates("sh"), "") << c.name;
    }
    std::filesystem::remove_all(bin);
}

TEST_F(ApplicationTest, SavePromptOfANewDocumentNamesItAsItsWindowDoes)
{
    Watchdog watchdog(60);
    OndrelApplication::MainWindow& window = OnlyDocumentWindow(*_application);
    window.GetDocument().GetEditor()->CreateNode("Noise", Vec2(0, 0));
    window.closeButtonPressed();
    juce::AlertWindow* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (prompt = FindWindow<juce::AlertWindow>()) != nullptr; }));
    EXPECT_TRUE(prompt->getDescription().contains("Do you want to save the changes to \"Untitled.ondrel\"?"))
        << prompt->getDescription();
    prompt->triggerButtonClick("Cancel");
    ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>() == nullptr; }));
    EXPECT_EQ(_application->GetWindows().Count(), 1u);
}

TEST_F(ApplicationTest, TextEntryDialogKeepsItsSizeAndPlaceOverFiveOpenings)
{
    Watchdog watchdog(120);
    MainContentComponent& content = OnlyDocumentWindow(*_application).GetContent();
    auto* canvas = FindChild<OndrelEditorComponent>(content);
    ASSERT_NE(canvas, nullptr);
    std::vector<juce::Rectangle<int>> places;
    for (int i = 0; i < 5; ++i) {
        canvas->GetEditor().EditText("Expression", "x", [](const std::string&) {});
        ASSERT_TRUE(PumpUntil([&] {
            auto* dialog = canvas->GetTextEntryDialog();
            return dialog && dialog->isShowing() && MapState(*dialog) == "IsViewable";
        }));
        juce::DialogWindow& dialog = *canvas->GetTextEntryDialog();
        places.push_back(dialog.getBounds());
        EXPECT_EQ(dialog.getContentComponent()->getBounds(), juce::Rectangle<int>(0, 0, 345, 185)) << "opening " << i;
        canvas->GetTextEntry().GetCancelButton().triggerClick();
        ASSERT_TRUE(PumpUntil([&] { return canvas->GetTextEntryDialog() == nullptr; }));
    }
    EXPECT_EQ(places.front().getWidth(), 345);
    EXPECT_EQ(places.front().getHeight(), 185);
    for (const juce::Rectangle<int>& place : places)
        EXPECT_EQ(place, places.front());
}

TEST_F(ApplicationTest, EscapeOnTheWelcomeWindowWithNoDocumentQuits)
{
    Watchdog watchdog(120);
    // Closing the document through the program would quit it already.
    _application->GetWindows().DeleteAll();
    ASSERT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    _application->ShowWelcomeWindow();
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(welcome->isVisible());
    EXPECT_TRUE(static_cast<juce::Component*>(welcome)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
