#pragma once

// Menus of the patch files in folders: the create-node menu's module folders, and the
// stand-alone program's example menus.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// One menu build's state: the next item id, the files handed out by id, and the
// folders already listed (by canonical path), which are never listed twice. Ids in
// [skipFrom, skipTo) are never handed out, so items keep clear of other ids the same
// menu's result may carry.
struct PatchFolderScan {
    explicit PatchFolderScan(int firstId, int skipFrom = 0, int skipTo = 0)
        : nextId(firstId), skipFrom(skipFrom), skipTo(skipTo)
    {
    }
    int TakeId()
    {
        if (nextId >= skipFrom && nextId < skipTo)
            nextId = skipTo;
        return nextId++;
    }

    int nextId;
    int skipFrom;
    int skipTo;
    std::map<int, juce::File> files;
    std::set<std::string> visited;
};

// Lists the folder's direct entries, hidden ones included, in the order the file system
// gives them. A sub-folder becomes a sub-menu (scanned first, depth first, so its files
// take their ids there), even when it holds no patch; a file whose extension is exactly
// ".ondrel" becomes an item named after the file without that extension. A symbolic link
// to a folder is entered like the folder itself, but a folder already listed (by whatever
// path) is not entered again, so a link back up ends the scan instead of recursing. A
// missing or unreadable folder adds nothing.
void AddPatchFolderToMenu(const juce::File& folder, juce::PopupMenu& menu, PatchFolderScan& scan);

// The common application-data folders: each of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share), in order.
std::vector<juce::File> CommonDataFolders();

// The folder holding the program's own file (the plug-in library, in the plug-in).
juce::File ProgramFolder();

// The module folders, in scan order: "Ondrel" in the documents folder, then
// "Ondrel/modules" in each common data folder, then "modules" beside the program.
std::vector<juce::File> ModuleFolders();
