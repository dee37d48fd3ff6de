/*
 * Collects the example folders and builds the examples menu through a PatchFolderListing. The
 * listing holds the id-to-file map of the latest menu only, so Find answers for that menu alone.
 */
#include "app/ExampleMenu.h"

#include "editor/PatchFolderMenu.h"
#include "util/XdgFolder.h"

#include <algorithm>

std::vector<juce::File> ExampleMenu::DefaultFolders()
{
    std::vector<juce::File> folders;
    // Keeps a folder's first place only: if the user's data folder is also among the common ones,
    // it is scanned once, first.
    auto add = [&folders](const juce::File& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(juce::File(juce::String::fromUTF8(XdgFolder("XDG_DATA_HOME", ".local/share").c_str()))
            .getChildFile("ondrel/examples"));
    for (const juce::File& common : CommonDataFolders())
        add(common.getChildFile("ondrel/examples"));
    add(ProgramFolder().getChildFile("examples"));
    return folders;
}

ExampleMenu::ExampleMenu()
    // The menu's result also carries the ids of its command items: JUCE's standard
    // commands (quit among them) live at 0x1001 and up.
    : _listing(std::make_unique<PatchFolderListing>(firstId, 0x1000, 0x1100))
{
}

ExampleMenu::~ExampleMenu() = default;

void ExampleMenu::Fill(juce::PopupMenu& menu, const std::vector<juce::File>& folders)
{
    _listing->Update(folders);
    _listing->AppendTo(menu);
}

juce::File ExampleMenu::Find(int id) const
{
    // Any id not in the latest listing, commands included, gives an empty File.
    auto found = _listing->GetFiles().find(id);
    return found == _listing->GetFiles().end() ? juce::File() : found->second;
}
