#pragma once

// The example patches offered in menus: every ".ondrel" file in the example
// folders, sub-folders as submenus, each item with a menu id of its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PatchFolderListing;

class ExampleMenu {
public:
    static constexpr int firstId = 2000;

    ExampleMenu();
    ~ExampleMenu();

    // The folders scanned, in order: "ondrel/examples" in the XDG data folders (the
    // user's, then the system's), then "examples" beside the program. Missing ones
    // are skipped when scanning.
    static std::vector<juce::File> DefaultFolders();

    // Fills the menu from the folders, scanned again when they changed since the last
    // menu. Ids start at firstId and never take a command's id; only the ids of this
    // latest menu are looked up afterwards.
    void Fill(juce::PopupMenu& menu, const std::vector<juce::File>& folders);
    // The example behind a menu result; no file for ids this menu did not hand out.
    juce::File Find(int id) const;

private:
    std::unique_ptr<PatchFolderListing> _listing;
};
