/*
 * Checks that ExampleMenu's Fill turns folders of documents into a popup menu, and that Find maps
 * each item id back to its file. Each test makes files in a fresh temporary folder, fills a menu
 * and flattens it with depths. It then checks names, nesting and ids, and checks that an id with
 * no file gives an empty file.
 */
#include "app/ExampleMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

// One flattened menu entry: its id, its text and how many submenus deep it sits.
struct Item {
    int id;
    std::string text;
    int depth;
};

// Walks depth first, appending each item before the items of its submenu, which are one level
// deeper; so Effects at 0 is followed by Echo at 1.
void Flatten(const juce::PopupMenu& menu, std::vector<Item>& items, int depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        items.push_back({item.itemID, item.text.toStdString(), depth});
        if (item.subMenu)
            Flatten(*item.subMenu, items, depth + 1);
    }
}

class ExampleMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps concurrent runs apart, and deleting first clears what
        // an earlier aborted run left.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("ondrel-examples-" + juce::String(getpid()));
        folder.deleteRecursively();
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
};

TEST_F(ExampleMenuTest, DocumentsAndFoldersBecomeItemsAndSubmenus)
{
    folder.getChildFile("Resonator.ondrel").create();
    folder.getChildFile("readme.txt").create();
    folder.getChildFile("Loud.ONDREL").create();
    folder.getChildFile("Effects").createDirectory();
    folder.getChildFile("Effects/Echo.ondrel").create();
    // A link back up the tree is not followed (forever).
    folder.getChildFile("Effects/again").createSymbolicLink(folder, true);

    ExampleMenu examples;
    juce::PopupMenu menu;
    examples.Fill(menu, {folder, folder.getChildFile("missing")});
    std::vector<Item> items;
    Flatten(menu, items);
    // Listed in the file system's order: look the entries up by name.
    auto named = [&items](const std::string& text) {
        auto found = std::find_if(items.begin(), items.end(), [&text](const Item& item) { return item.text == text; });
        return found == items.end() ? Item{-1, "", -1} : *found;
    };
    // Only Effects, Echo and Resonator count: readme.txt, Loud.ONDREL, the missing folder and the
    // link back up add no items.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(named("Effects").depth, 0);
    EXPECT_EQ(named("Echo").depth, 1);
    EXPECT_EQ(named("Resonator").depth, 0);
    const int echo = named("Echo").id, resonator = named("Resonator").id;
    // Order follows the file system, so min and max only check that the two documents took 2000
    // and 2001.
    EXPECT_EQ(std::min(echo, resonator), 2000);
    EXPECT_EQ(std::max(echo, resonator), 2001);
    EXPECT_EQ(examples.Find(echo), folder.getChildFile("Effects/Echo.ondrel"));
    EXPECT_EQ(examples.Find(resonator), folder.getChildFile("Resonator.ondrel"));
    // 2002 is one past the last id and 1000 lies below the first, so neither maps to a file.
    EXPECT_EQ(examples.Find(2002), juce::File());
    EXPECT_EQ(examples.Find(1000), juce::File());
}

TEST_F(ExampleMenuTest, IdsNeverTakeTheQuitCommand)
{
    // Numbering from 2000, 2200 documents would reach 4199, which crosses 0x1000 (4096).
    for (int i = 0; i < 2200; ++i)
        folder.getChildFile("e" + juce::String(i).paddedLeft('0', 4) + ".ondrel").create();
    ExampleMenu examples;
    juce::PopupMenu menu;
    examples.Fill(menu, {folder});
    std::vector<Item> items;
    Flatten(menu, items);
    ASSERT_EQ(items.size(), 2200u);
    for (const Item& item : items)
        EXPECT_FALSE(item.id >= 0x1000 && item.id < 0x1100) << item.id;
    EXPECT_EQ(examples.Find(juce::StandardApplicationCommandIDs::quit), juce::File());
}

TEST_F(ExampleMenuTest, OnlyTheLatestMenusIdsOpenAnything)
{
    folder.getChildFile("a.ondrel").create();
    folder.getChildFile("b.ondrel").create();
    ExampleMenu examples;
    juce::PopupMenu first;
    examples.Fill(first, {folder});
    ASSERT_TRUE(examples.Find(2001).existsAsFile());
    folder.getChildFile("b.ondrel").deleteFile();
    folder.getChildFile("a.ondrel").deleteFile();
    folder.getChildFile("c.ondrel").create();
    juce::PopupMenu second;
    examples.Fill(second, {folder});
    // After the refill holds only c.ondrel, 2000 now names c, and 2001, which the first fill used,
    // names nothing.
    EXPECT_EQ(examples.Find(2000), folder.getChildFile("c.ondrel"));
    EXPECT_EQ(examples.Find(2001), juce::File());
}

TEST_F(ExampleMenuTest, EmptyFolderGivesAnEmptyMenu)
{
    ExampleMenu examples;
    juce::PopupMenu menu;
    examples.Fill(menu, {folder});
    EXPECT_EQ(menu.getNumItems(), 0);
}

} // namespace
