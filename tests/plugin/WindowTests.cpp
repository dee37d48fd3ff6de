// The plug-in window over a processor: its commands and menu, its limits, and what
// it leaves behind when it closes.

#include "plugin/OndrelAudioProcessor.h"
#include "plugin/OndrelAudioProcessorEditor.h"

#include "../GuiTest.h"

#include "editor/EditorCommands.h"
#include "editor/OndrelEditorComponent.h"
#include "editor/OndrelLookAndFeel.h"
#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class Window : public testing::Test {
protected:
    std::unique_ptr<OndrelAudioProcessorEditor> Open(OndrelAudioProcessor& owner)
    {
        return std::unique_ptr<OndrelAudioProcessorEditor>(
            dynamic_cast<OndrelAudioProcessorEditor*>(owner.createEditor()));
    }
    void Close(OndrelAudioProcessor& owner, std::unique_ptr<OndrelAudioProcessorEditor>& window)
    {
        owner.editorBeingDeleted(window.get());
        window.reset();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OndrelAudioProcessor processor;
};

// The menu's items as "id name", submenus as "[name] ...", separators as "-".
std::vector<std::string> Items(const juce::PopupMenu& menu)
{
    std::vector<std::string> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
            items.push_back("-");
        else if (item.subMenu) {
            items.push_back("[" + item.text.toStdString() + "]");
            for (const std::string& inner : Items(*item.subMenu))
                items.push_back("  " + inner);
        } else
            items.push_back(std::to_string(item.itemID) + " " + item.text.toStdString());
    }
    return items;
}

} // namespace

TEST_F(Window, OffersItsCommandsAndMenu)
{
    auto window = Open(processor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWidth(), 1024);
    EXPECT_EQ(window->getHeight(), 768);

    juce::ApplicationCommandManager& commands = processor.GetCommandManager();
    const juce::ApplicationCommandInfo* import = commands.getCommandForID(PluginCommand::ImportPatch);
    const juce::ApplicationCommandInfo* exporting = commands.getCommandForID(PluginCommand::ExportPatch);
    ASSERT_NE(import, nullptr);
    ASSERT_NE(exporting, nullptr);
    EXPECT_EQ(import->shortName, "Import Patch...");
    EXPECT_EQ(import->description, "Import a patch file");
    EXPECT_EQ(exporting->shortName, "Export Patch...");
    EXPECT_EQ(exporting->description, "Export a patch file");
    EXPECT_EQ(import->categoryName, "Editing");

    EXPECT_EQ(Items(window->MakeMenu()),
              (std::vector<std::string>{"1016 Import Patch...", "1017 Export Patch...", "1004 Insert Patch...", "[View]",
                                        "  1011 Zoom In", "  1012 Zoom Out", "  -", "  1014 Exit Sub-Patch"}));

    // The editing commands answer to their keys in the host's window too.
    for (const EditorCommandInfo& command : EditorCommandTable()) {
        if (command.keyCode != 0) {
            EXPECT_TRUE(commands.getKeyMappings()->containsMapping(command.id,
                                                                  juce::KeyPress(command.keyCode, command.modifiers, 0)))
                << command.shortName;
        }
    }
    Close(processor, window);
}

TEST_F(Window, OffScreenItMakesNoOpenGLContext)
{
    // Hosts build a window only to ask its size, then build another to show: the first
    // must stay cheap, with no OpenGL context and no render thread until it is on screen.
    auto window = Open(processor);
    EXPECT_EQ(window->GetEditorComponent().getCachedComponentImage(), nullptr);
    EXPECT_FALSE(window->GetEditorComponent().GetOpenGLContext().isAttached());
    Close(processor, window);
}

TEST_F(Window, KeepsToItsMinimumSize)
{
    auto window = Open(processor);
    juce::ComponentBoundsConstrainer* limits = window->getConstrainer();
    ASSERT_NE(limits, nullptr);
    // As the corner grip drags: the right and bottom edges.
    limits->setBoundsForComponent(window.get(), {0, 0, 100, 50}, false, false, true, true);
    EXPECT_EQ(window->getWidth(), 320);
    EXPECT_EQ(window->getHeight(), 240);
    limits->setBoundsForComponent(window.get(), {0, 0, 3000, 2000}, false, false, true, true);
    EXPECT_EQ(window->getWidth(), 3000);
    EXPECT_EQ(window->getHeight(), 2000);
    // The editor component and the grip follow.
    EXPECT_EQ(window->GetEditorComponent().getWidth(), 3000);
    EXPECT_EQ(window->GetResizer().getBounds(), juce::Rectangle<int>(3000 - 16, 2000 - 16, 16, 16));
    Close(processor, window);
}

TEST_F(Window, ClosingKeepsTheDocumentAndLeavesNoCommandTargetBehind)
{
    auto window = Open(processor);
    processor.GetEditor()->CreateNode("Sin", Vec2(0, 0));
    processor.GetEditor()->Commit();
    Close(processor, window);

    juce::ApplicationCommandManager& commands = processor.GetCommandManager();
    juce::ApplicationCommandInfo info(EditorCommand::Undo);
    EXPECT_EQ(commands.getTargetForCommand(EditorCommand::Undo, info), nullptr);

    window = Open(processor);
    EXPECT_TRUE(processor.GetEditor()->CanUndo());
    processor.GetEditor()->Undo();
    EXPECT_FALSE(processor.GetEditor()->CanUndo());
    EXPECT_TRUE(processor.GetEditor()->CanRedo());
    Close(processor, window);
}

TEST_F(Window, WindowsOfTwoInstancesShareOneLook)
{
    OndrelAudioProcessor other;
    auto first = Open(processor);
    juce::LookAndFeel* look = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE(dynamic_cast<OndrelLookAndFeel*>(look), nullptr);
    auto second = Open(other);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    Close(processor, first);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    Close(other, second);
    EXPECT_EQ(dynamic_cast<OndrelLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// On an account with no Documents folder Import Patch... starts in the home folder; a file
// that holds more than this build can show is imported with a notice saying what was left
// out, and Export Patch... then starts in that file's folder.
TEST_F(Window, ImportStartsInAFolderThatExistsAndSaysWhatWasLeftOut)
{
    Watchdog watchdog(60);
    // Not a JUCE application: without a handler of its own, an X error ends the process.
    XSetErrorHandler([](void*, void*) { return 0; });
    const juce::File home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("ondrel-plugin-home", "");
    const juce::File folder = home.getChildFile("patches"), file = folder.getChildFile("Newer.ondrel");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText(R"({"version": 2, "patch": {"nodes": [{"type": "Granulator", "id": ")" +
                                     UUIDToString(NewUUID()) + R"("}]}})"));
    const char* oldHome = std::getenv("HOME");
    const std::string restoredHome = oldHome ? oldHome : "";
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    auto window = Open(processor);

    window->perform(juce::ApplicationCommandTarget::InvocationInfo(PluginCommand::ImportPatch));
    juce::FileBrowserComponent* browser = FileDialogBrowser("Please select a patch to import...");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot().getFullPathName(), home.getFullPathName());
    browser->setFileName(file.getFullPathName());
    browser->getTopLevelComponent()->exitModalState(1);
    juce::AlertWindow* notice = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
        for (int i = 0; notice == nullptr && i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i));
                alert && alert->getName() == OndrelAudioProcessorEditor::leftOutNotice)
                notice = alert;
        return notice != nullptr;
    }));
    if (notice) {
        for (const char* named : {"\"Newer.ondrel\"", "format 2", "\"Granulator\" (1 node)"})
            EXPECT_TRUE(notice->getDescription().contains(named)) << named << " is not in " << notice->getDescription();
        notice->exitModalState(0);
    }

    window->perform(juce::ApplicationCommandTarget::InvocationInfo(PluginCommand::ExportPatch));
    browser = FileDialogBrowser("Please select a location...");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot().getFullPathName(), folder.getFullPathName());
    const juce::Component::SafePointer<juce::Component> dialog(browser->getTopLevelComponent());
    dialog->exitModalState(0);
    // Its answer handled: the dialog goes once its callback has run.
    EXPECT_TRUE(PumpUntil([&] { return dialog == nullptr; }));

    Close(processor, window);
    setenv("HOME", restoredHome.c_str(), 1);
    home.deleteRecursively();
}
