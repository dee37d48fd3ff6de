#pragma once

// Menus of the patch files in folders: the create-node menu's module folders, and the
// stand-alone program's example menus.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Bounds of one scan, counted rather than timed, so that a link to a large folder (a
// home folder, /usr) cannot freeze the window that opens the menu.
inline constexpr int MaxPatchFolderDepth = 8;        // folder levels below a scanned folder
inline constexpr int MaxPatchFoldersEntered = 500;   // folders listed, the scanned ones included
inline constexpr int MaxPatchFolderEntries = 20000;  // entries looked at, files and folders alike

// The disabled item that ends a menu whose scan a bound cut short.
inline constexpr const char* PatchFoldersCutText = "Some folders were not listed";

// What a folder looked like when it was listed: a change to its entries (a file or
// folder added, removed or renamed, a link replaced) gives it a new modification time.
struct PatchFolderStamp {
    std::string path;
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t modified = 0; // nanoseconds since the epoch

    bool operator==(const PatchFolderStamp&) const = default;
};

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
    // The work done against the bounds, and whether a bound left something out.
    int foldersEntered = 0;
    int entriesSeen = 0;
    bool cut = false;
    // Every folder listed, in scan order, and each scanned folder that did not exist.
    std::vector<PatchFolderStamp> stamps;
};

// Lists the folder's direct entries, hidden ones included, in the order the file system
// gives them. A sub-folder becomes a sub-menu (scanned first, depth first, so its files
// take their ids there), even when it holds no patch; a file whose extension is exactly
// ".ondrel" becomes an item named after the file without that extension. A symbolic link
// to a folder is entered like the folder itself, but a folder already listed (by whatever
// path) is not entered again, so a link back up ends the scan instead of recursing. A
// missing or unreadable folder adds nothing.
// Within the bounds above: a folder deeper than MaxPatchFolderDepth is left out; once
// MaxPatchFoldersEntered folders were listed no further folder is entered, though the
// folders being listed still list their files; after MaxPatchFolderEntries entries the
// listing stops. Each of these sets `cut`.
void AddPatchFolderToMenu(const juce::File& folder, juce::PopupMenu& menu, PatchFolderScan& scan);

// Scans the folders in order into the menu, ending it with the disabled item
// PatchFoldersCutText when a bound cut the listing short.
void AddPatchFoldersToMenu(const std::vector<juce::File>& folders, juce::PopupMenu& menu, PatchFolderScan& scan);

// The menu of a list of folders, kept from one opening to the next: the folders are
// scanned again only when they are other folders or one of the folders listed (or a
// missing scanned folder) changed since. A change in a folder past the bounds, or behind
// a link that did not lead to a folder, shows at the next scan.
class PatchFolderListing {
public:
    explicit PatchFolderListing(int firstId, int skipFrom = 0, int skipTo = 0);

    // Brings the listing up to date with the folders (message thread).
    void Update(const std::vector<juce::File>& folders);
    // Appends the listing's items (sub-menus, patch files, the cut hint) to the menu.
    void AppendTo(juce::PopupMenu& menu) const;
    const std::map<int, juce::File>& GetFiles() const { return _files; }
    // How many times the folders were scanned.
    int GetScanCount() const { return _scanCount; }

private:
    // Whether every folder stamped at the last scan is as it was.
    bool _IsCurrent() const;

    int _firstId, _skipFrom, _skipTo;
    std::vector<juce::File> _folders;
    std::vector<PatchFolderStamp> _stamps;
    bool _settled = false;
    juce::PopupMenu _menu;
    std::map<int, juce::File> _files;
    int _scanCount = 0;
};

// The common application-data folders: each of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share), in order.
std::vector<juce::File> CommonDataFolders();

// The folder holding the program's own file (the plug-in library, in the plug-in).
juce::File ProgramFolder();

// The module folders, in scan order: "Ondrel" in the documents folder, then
// "Ondrel/modules" in each common data folder, then "modules" beside the program.
std::vector<juce::File> ModuleFolders();
