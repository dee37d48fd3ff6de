#pragma once

// The create-node menu: the node types in twelve category sub-menus (item ids 1 to 55
// in menu order), a separator, and the patch files of the module folders (ids from
// 10000 in scan order).

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <vector>

struct NodeMenuCategory {
    const char* name;
    std::vector<const char*> types;
};

// The categories in menu order, each with its type names in order.
const std::vector<NodeMenuCategory>& NodeMenuCategories();

constexpr int FirstModuleItemId = 10000;

// One build of the menu with what its ids stand for. Each build is self-contained,
// so a result always reads the maps of the menu it came from.
struct CreateNodeMenu {
    juce::PopupMenu menu;
    std::map<int, std::string> nodeTypesByItemId;
    std::map<int, juce::File> patchFilesByItemId;
};

class PatchFolderListing;

// The module folders' items come from the listing, brought up to date first, so an
// opening while nothing changed in them does not scan them again.
CreateNodeMenu BuildCreateNodeMenu(const std::vector<juce::File>& moduleFolders, PatchFolderListing& modules);
// With the module folders scanned anew.
CreateNodeMenu BuildCreateNodeMenu(const std::vector<juce::File>& moduleFolders);
