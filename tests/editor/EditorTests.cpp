// The editor component's parts that need no display: the pointer-event mapping, the
// command table, the patch-folder scan, the create-node menu, the node reference and
// the look-and-feel's drawing.

#include "../JuceShutdown.h"
#include "editor/CreateNodeMenu.h"
#include "editor/EditorCommands.h"
#include "editor/FileDialog.h"
#include "editor/FileDialogFolder.h"
#include "editor/NodeReference.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/PatchFolderMenu.h"
#include "editor/PointerEvents.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

// ---- pointer events -----------------------------------------------------------------

TEST(PointerEvents, MapTheWindowsMouseAsTheEditorExpects)
{
    struct Case {
        const char* name;
        const char* type;
        PointerInput input;
        Vec2 position;
        int button, modifiers;
        float wheel;
        bool doubleClick;
    };
    const PointerInput topLeft{0, 0, 300, false, false, false, false, 1, 0};
    const Case cases[] = {
        {"top-left pixel", EventType::MouseDown, topLeft, Vec2(0, 300), NoButton, 0, 0, false},
        {"bottom-left pixel", EventType::MouseDown, {0, 299, 300, false, false, false, false, 1, 0}, Vec2(0, 1), NoButton, 0, 0, false},
        {"left or middle press", EventType::MouseDown, {5, 10, 300, false, false, false, false, 1, 0}, Vec2(5, 290), NoButton, 0, 0, false},
        {"right press", EventType::MouseDown, {5, 10, 300, true, false, false, false, 1, 0}, Vec2(5, 290), RightButton, 0, 0, false},
        {"modifiers on a press", EventType::MouseDown, {5, 10, 300, false, true, true, true, 1, 0}, Vec2(5, 290), NoButton, 7, 0, false},
        {"alt alone", EventType::MouseDown, {5, 10, 300, false, false, true, false, 1, 0}, Vec2(5, 290), NoButton, 2, 0, false},
        {"double click", EventType::MouseDown, {5, 10, 300, false, false, false, false, 2, 0}, Vec2(5, 290), NoButton, 0, 0, true},
        {"triple click", EventType::MouseDown, {5, 10, 300, false, false, false, false, 3, 0}, Vec2(5, 290), NoButton, 0, 0, false},
        {"drag keeps no modifiers or button", EventType::MouseDrag, {5, 10, 300, true, true, true, true, 2, 0}, Vec2(5, 290), NoButton, 0, 0, false},
        {"move", EventType::MouseMove, {5, 10, 300, false, true, false, false, 1, 0}, Vec2(5, 290), NoButton, 0, 0, false},
        {"release", EventType::MouseUp, {5, 10, 300, true, false, false, true, 2, 0}, Vec2(5, 290), NoButton, 0, 0, false},
        {"wheel delta 0.25", EventType::MouseWheel, {5, 10, 300, false, true, false, false, 1, 0.25f}, Vec2(5, 290), NoButton, 0, -0.5f, false},
        {"wheel delta -1", EventType::MouseWheel, {5, 10, 300, false, false, false, false, 1, -1}, Vec2(5, 290), NoButton, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Event event = MakePointerEvent(c.type, c.input);
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.position.x, c.position.x);
        EXPECT_EQ(event.position.y, c.position.y);
        EXPECT_EQ(event.button, c.button);
        EXPECT_EQ(event.modifiers, c.modifiers);
        EXPECT_EQ(event.wheelRotation, c.wheel);
        EXPECT_EQ(event.doubleClick, c.doubleClick);
        EXPECT_EQ(event.scale, 1.0f);
        EXPECT_FALSE(event.doubleTap);
        EXPECT_EQ(event.editor, nullptr);
    }
}

// ---- commands -----------------------------------------------------------------------

TEST(EditorCommands, TableHoldsIdsNamesKeysInOrder)
{
    struct Row {
        int id;
        const char* name;
        const char* description;
        juce::KeyPress key;
    };
    const auto command = juce::ModifierKeys::commandModifier;
    const Row expected[] = {
        {1004, "Insert Patch...", "Insert Patch", {}},
        {1005, "Undo", "Undo last operation", juce::KeyPress('z', command, 0)},
        {1006, "Redo", "Redo last operation", juce::KeyPress('y', command, 0)},
        {1007, "Cut", "Cut selection", juce::KeyPress('x', command, 0)},
        {1008, "Copy", "Copy selection", juce::KeyPress('c', command, 0)},
        {1009, "Paste", "Paste selection", juce::KeyPress('v', command, 0)},
        {1014, "Exit Sub-Patch", "Exit viewing a sub-patch", juce::KeyPress(juce::KeyPress::escapeKey)},
        {1011, "Zoom In", "Zoom In", juce::KeyPress('=')},
        {1012, "Zoom Out", "Zoom Out", juce::KeyPress('-')},
    };
    const auto& table = EditorCommandTable();
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table[i].id, expected[i].id);
        juce::ApplicationCommandInfo info(table[i].id);
        FillEditorCommandInfo(table[i], info);
        EXPECT_EQ(info.shortName, expected[i].name);
        EXPECT_EQ(info.description, expected[i].description);
        EXPECT_EQ(info.categoryName, "Editing");
        EXPECT_EQ(info.flags, 0);
        if (expected[i].key.isValid()) {
            ASSERT_EQ(info.defaultKeypresses.size(), 1);
            EXPECT_EQ(info.defaultKeypresses[0], expected[i].key);
        } else {
            EXPECT_TRUE(info.defaultKeypresses.isEmpty());
        }
    }
    // The ids of the window and the application are not the editor's.
    for (int other : {1000, 1003, 1010, 1013, 1015, 4097})
        EXPECT_EQ(FindEditorCommand(other), nullptr) << other;
}

// ---- patch folders ------------------------------------------------------------------

namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder()
    {
        path = std::filesystem::temp_directory_path() /
               ("ondrel-editor-" + juce::Uuid().toString().toStdString());
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    void File(const std::string& relative)
    {
        std::filesystem::create_directories((path / relative).parent_path());
        std::ofstream(path / relative) << "{}";
    }
    juce::File Juce(const std::string& relative = "") const { return juce::File((path / relative).string()); }
};

struct MenuEntry {
    std::string text;
    int id;
    bool isSubMenu;
    bool isSeparator;
};

std::vector<MenuEntry> Entries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        entries.push_back({item.text.toStdString(), item.itemID, item.subMenu != nullptr, item.isSeparator});
    }
    return entries;
}

std::set<std::string> Names(const juce::PopupMenu& menu)
{
    std::set<std::string> names;
    for (const MenuEntry& e : Entries(menu))
        names.insert(e.text);
    return names;
}

const juce::PopupMenu* SubMenu(const juce::PopupMenu& menu, const std::string& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text.toStdString() == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

} // namespace

TEST(PatchFolderMenu, ScansNestedFoldersOnceWithExactExtensions)
{
    TemporaryFolder root;
    root.File("a.ondrel");
    root.File("Bass.ONDREL");
    root.File("x.y.ondrel");
    root.File("notes.txt");
    root.File(".hidden.ondrel");
    root.File("sub/b.ondrel");
    root.File("sub/deeper/c.ondrel");
    std::filesystem::create_directories(root.path / "empty");
    // A link back to the root would recurse until the stack overflows.
    std::filesystem::create_directory_symlink(root.path, root.path / "sub" / "up");
    std::filesystem::create_symlink(root.path / "a.ondrel", root.path / "linked.ondrel");

    juce::PopupMenu menu;
    PatchFolderScan scan(10000);
    AddPatchFolderToMenu(root.Juce(), menu, scan);

    // Items named without the extension; wrong-case extensions and other files are left out.
    EXPECT_EQ(Names(menu), (std::set<std::string>{"a", "x.y", ".hidden", "linked", "sub", "empty"}));

    const juce::PopupMenu* sub = SubMenu(menu, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Names(*sub), (std::set<std::string>{"b", "deeper"})); // the link up is not entered
    const juce::PopupMenu* empty = SubMenu(menu, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(Entries(*empty).empty());

    // Ids run contiguously from the first one, every id naming its file.
    ASSERT_EQ(scan.files.size(), 6u);
    int expectedId = 10000;
    for (const auto& [id, file] : scan.files) {
        EXPECT_EQ(id, expectedId++);
        EXPECT_EQ(file.getFileExtension(), ".ondrel");
    }
    EXPECT_EQ(scan.nextId, 10006);

    // Depth first in listing order: a sub-folder's files take their ids before the
    // entries listed after it.
    std::vector<std::string> listed;
    for (const juce::File& entry : root.Juce().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        listed.push_back(entry.getFileName().toStdString());
    int id = 10000;
    std::map<std::string, int> expectedIds;
    for (const std::string& name : listed) {
        if (name == "sub") {
            // b and deeper/c, in sub's own listing order.
            for (const juce::File& inner : root.Juce("sub").findChildFiles(juce::File::findFilesAndDirectories, false, "*")) {
                if (inner.getFileName() == "b.ondrel")
                    expectedIds["sub/b.ondrel"] = id++;
                else if (inner.getFileName() == "deeper")
                    expectedIds["sub/deeper/c.ondrel"] = id++;
            }
        } else if (name.size() > 7 && name.substr(name.size() - 7) == ".ondrel") {
            expectedIds[name] = id++;
        }
    }
    for (const auto& [relative, expected] : expectedIds)
        EXPECT_EQ(scan.files.at(expected), root.Juce(relative)) << relative;
}

TEST(PatchFolderMenu, EntersLinkedFoldersButNoFolderTwice)
{
    TemporaryFolder root, elsewhere;
    root.File("a.ondrel");
    elsewhere.File("d.ondrel");
    std::filesystem::create_directory_symlink(elsewhere.path, root.path / "shared");
    // Through the link and back up: the folder being listed is not listed again.
    std::filesystem::create_directory_symlink(root.path, elsewhere.path / "back");

    juce::PopupMenu menu;
    PatchFolderScan scan(10000);
    AddPatchFolderToMenu(root.Juce(), menu, scan);

    EXPECT_EQ(Names(menu), (std::set<std::string>{"a", "shared"}));
    const juce::PopupMenu* shared = SubMenu(menu, "shared");
    ASSERT_NE(shared, nullptr);
    std::vector<MenuEntry> inShared = Entries(*shared);
    ASSERT_EQ(inShared.size(), 1u);
    EXPECT_EQ(inShared[0].text, "d");
    EXPECT_EQ(scan.files.at(inShared[0].id), root.Juce("shared/d.ondrel"));
    EXPECT_EQ(scan.files.size(), 2u);
}

TEST(PatchFolderMenu, MissingFolderAddsNothing)
{
    juce::PopupMenu menu;
    PatchFolderScan scan(2000);
    AddPatchFolderToMenu(juce::File("/nonexistent/ondrel/examples"), menu, scan);
    EXPECT_TRUE(Entries(menu).empty());
    EXPECT_EQ(scan.nextId, 2000);
}

namespace {

// Checks the menu against the folder as the file system lists it: every sub-folder the
// scan entered is a sub-menu in its place, every ".ondrel" file of a listed folder an
// item in its place, folders left out only where they were already listed or a bound
// kept them out. Returns the number of sub-menus.
int ExpectListing(const juce::PopupMenu& menu, const juce::File& folder, const PatchFolderScan& scan)
{
    std::vector<MenuEntry> entries = Entries(menu);
    std::vector<const juce::PopupMenu*> subMenus;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        subMenus.push_back(it.getItem().subMenu.get());
    size_t next = 0;
    int subMenuCount = 0;
    for (const juce::File& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*")) {
        const std::string name = entry.getFileName().toStdString();
        if (entry.isDirectory()) {
            if (next < entries.size() && entries[next].isSubMenu && entries[next].text == name) {
                subMenuCount += 1 + ExpectListing(*subMenus[next], entry, scan);
                ++next;
            }
        } else if (entry.getFileExtension() == ".ondrel") {
            EXPECT_LT(next, entries.size()) << "missing " << entry.getFullPathName();
            if (next >= entries.size())
                break;
            EXPECT_EQ(entries[next].text, entry.getFileNameWithoutExtension().toStdString());
            EXPECT_EQ(scan.files.count(entries[next].id) ? scan.files.at(entries[next].id) : juce::File(), entry);
            ++next;
        }
    }
    // Whatever is left is the hint that the listing was cut.
    for (; next < entries.size(); ++next)
        EXPECT_EQ(entries[next].text, PatchFoldersCutText) << "unexpected entry in " << folder.getFullPathName();
    return subMenuCount;
}

// "f" and 3 give "f3" (appending keeps GCC 12's false -Wrestrict away).
std::string Numbered(const char* prefix, int number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

const juce::PopupMenu* SubMenuPath(const juce::PopupMenu& menu, const std::vector<std::string>& path)
{
    const juce::PopupMenu* at = &menu;
    for (const std::string& name : path)
        if (at)
            at = SubMenu(*at, name);
    return at;
}

} // namespace

// A user's module folder linking to a large tree (a home folder, /usr): the tree
// stands behind a link, with patches at its leaves and at the bottom of a long chain.
TEST(PatchFolderMenu, LinkedTreeIsListedInFullWithinTheBounds)
{
    TemporaryFolder modules, library;
    modules.File("a.ondrel");
    std::filesystem::create_directories(modules.path / "empty");
    std::filesystem::create_directory_symlink(library.path, modules.path / "library");
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            std::filesystem::create_directories(library.path / Numbered("f", i) / Numbered("g", j));
    library.File("f3/g7/leaf.ondrel");
    library.File("f19/g0/other.ondrel");
    // Folder depths below the module folder: library 1, chain 2, c3 3 ... c8 8.
    library.File("chain/c3/c4/c5/c6/c7/c8/bottom.ondrel");

    juce::PopupMenu menu;
    PatchFolderScan scan(10000);
    AddPatchFoldersToMenu({modules.Juce()}, menu, scan);

    EXPECT_FALSE(scan.cut);
    EXPECT_EQ(scan.foldersEntered, 1 + 1 + 1 + 20 + 400 + 7);
    EXPECT_EQ(ExpectListing(menu, modules.Juce(), scan), scan.foldersEntered - 1);
    EXPECT_EQ(scan.files.size(), 4u);
    const juce::PopupMenu* empty = SubMenu(menu, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(Entries(*empty).empty());
    const juce::PopupMenu* bottom = SubMenuPath(menu, {"library", "chain", "c3", "c4", "c5", "c6", "c7", "c8"});
    ASSERT_NE(bottom, nullptr);
    ASSERT_EQ(Entries(*bottom).size(), 1u);
    EXPECT_EQ(Entries(*bottom)[0].text, "bottom");
}

TEST(PatchFolderMenu, ScanStopsAtItsBoundsAndSaysSo)
{
    struct Case {
        const char* name;
        int wide, deep; // folders side by side in the linked tree; length of a chain in it
    };
    // 3,000 folders through a link; then a chain two levels past the depth bound.
    for (const Case& c : {Case{"many folders", 60, 0}, Case{"deep folders", 0, MaxPatchFolderDepth + 1}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder modules, library;
        modules.File("a.ondrel");
        modules.File("z.ondrel");
        std::filesystem::create_directory_symlink(library.path, modules.path / "library");
        for (int i = 0; i < c.wide; ++i)
            for (int j = 0; j < 50; ++j) {
                std::filesystem::path folder = library.path / Numbered("f", i) / Numbered("g", j);
                std::filesystem::create_directories(folder);
                if (j % 17 == 0)
                    std::ofstream(folder / "p.ondrel") << "{}";
            }
        std::filesystem::path chain = library.path;
        for (int depth = 2; depth <= c.deep; ++depth) {
            chain /= Numbered("c", depth);
            std::filesystem::create_directories(chain);
            std::ofstream(chain / (Numbered("at", depth) + ".ondrel")) << "{}";
        }

        juce::PopupMenu menu;
        PatchFolderScan scan(10000);
        AddPatchFoldersToMenu({modules.Juce()}, menu, scan);

        EXPECT_TRUE(scan.cut);
        ASSERT_FALSE(Entries(menu).empty());
        EXPECT_EQ(Entries(menu).back().text, PatchFoldersCutText);
        EXPECT_LE(scan.foldersEntered, MaxPatchFoldersEntered);
        EXPECT_EQ(ExpectListing(menu, modules.Juce(), scan), scan.foldersEntered - 1);
        // The module folder's own patches are listed whatever its linked folder holds.
        std::set<std::string> names = Names(menu);
        EXPECT_TRUE(names.count("a") && names.count("z"));
        if (c.wide > 0) {
            EXPECT_EQ(scan.foldersEntered, MaxPatchFoldersEntered);
        }
        if (c.deep > 0) {
            EXPECT_EQ(scan.foldersEntered, 1 + 1 + (MaxPatchFolderDepth - 1));
            std::set<std::string> patches;
            for (const auto& [id, file] : scan.files)
                patches.insert(file.getFileName().toStdString());
            EXPECT_EQ(patches.count(Numbered("at", MaxPatchFolderDepth) + ".ondrel"), 1u);
            EXPECT_EQ(patches.count(Numbered("at", MaxPatchFolderDepth + 1) + ".ondrel"), 0u);
        }
    }
}

// Opening the menu again scans nothing while no listed folder changed; a change deep
// down, even one right after the last scan, shows at the next opening.
TEST(PatchFolderMenu, ListingScansAgainOnlyAfterAChange)
{
    TemporaryFolder modules;
    modules.File("a.ondrel");
    modules.File("sub/deep/b.ondrel");
    const juce::File missing = modules.Juce("later");
    // Folders last changed an hour ago, as a user's usually were.
    for (const char* folder : {"", "sub", "sub/deep"})
        std::filesystem::last_write_time(modules.path / folder,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    auto files = [](const PatchFolderListing& listing) {
        std::set<std::string> names;
        for (const auto& [id, file] : listing.GetFiles())
            names.insert(file.getFileName().toStdString());
        return names;
    };

    PatchFolderListing listing(10000);
    const std::vector<juce::File> folders{modules.Juce("sub"), missing};
    listing.Update(folders);
    listing.Update(folders);
    EXPECT_EQ(listing.GetScanCount(), 1);
    EXPECT_EQ(files(listing), (std::set<std::string>{"b.ondrel"}));

    std::filesystem::remove(modules.path / "sub/deep/b.ondrel");
    listing.Update(folders);
    EXPECT_EQ(listing.GetScanCount(), 2);
    EXPECT_TRUE(files(listing).empty());
    // At once, likely within the file system's clock step.
    modules.File("sub/deep/c.ondrel");
    listing.Update(folders);
    EXPECT_EQ(files(listing), (std::set<std::string>{"c.ondrel"}));

    // A missing folder that appears; other folders.
    modules.File("later/d.ondrel");
    listing.Update(folders);
    EXPECT_EQ(files(listing), (std::set<std::string>{"c.ondrel", "d.ondrel"}));
    listing.Update({modules.Juce()});
    EXPECT_EQ(files(listing), (std::set<std::string>{"a.ondrel", "c.ondrel", "d.ondrel"}));

    juce::PopupMenu menu;
    listing.AppendTo(menu);
    EXPECT_EQ(Names(menu), (std::set<std::string>{"a", "sub", "later"}));
}

// ---- file dialogs' folder -----------------------------------------------------------

// Each file dialog starts in a folder that exists, whatever the account lacks: the last
// one used, else the documents folder (~/Documents or the one user-dirs.dirs names),
// else the home folder.
TEST(FileDialogFolder, StartsInTheLastFolderUsedElseDocumentsElseHome)
{
    TemporaryFolder folder;
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", folder.Juce("home").getFullPathName().toRawUTF8(), 1);
    struct Step {
        const char* situation;
        std::function<void()> make;
        juce::File expected;
    };
    const Step steps[] = {
        {"no home folder", [] {}, juce::File::getCurrentWorkingDirectory()},
        {"a home with a file named Documents", [&] { folder.File("home/Documents"); }, folder.Juce("home")},
        {"a home with no Documents", [&] { folder.Juce("home/Documents").deleteFile(); }, folder.Juce("home")},
        {"a Documents folder", [&] { folder.Juce("home/Documents").createDirectory(); }, folder.Juce("home/Documents")},
        {"user-dirs.dirs naming another folder",
         [&] {
             folder.Juce("home/Papers").createDirectory();
             folder.Juce("home/.config").createDirectory();
             folder.Juce("home/.config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
         },
         folder.Juce("home/Papers")},
        {"a file chosen elsewhere",
         [&] {
             folder.Juce("elsewhere").createDirectory();
             RememberFileDialogFolder(folder.Juce("elsewhere/Patch.ondrel"));
         },
         folder.Juce("elsewhere")},
        {"no file chosen", [] { RememberFileDialogFolder(juce::File()); }, folder.Juce("elsewhere")},
        {"that folder removed since", [&] { folder.Juce("elsewhere").deleteRecursively(); }, folder.Juce("home/Papers")},
    };
    for (const Step& step : steps) {
        step.make();
        EXPECT_EQ(FileDialogFolder().getFullPathName(), step.expected.getFullPathName()) << step.situation;
    }
    setenv("HOME", oldHome.c_str(), 1);
}

// ---- the desktop's file dialog --------------------------------------------------------

// zenity, or kdialog in a KDE session or where there is no zenity, as PATH holds them when
// asked; a relative folder of PATH and a file that is not executable count for nothing.
TEST(DesktopFileDialog, IsFoundOnPathAsItIsWhenAsked)
{
    TemporaryFolder folder;
    for (const char* file : {"both/zenity", "both/kdialog", "kde/kdialog", "plain/zenity", "here/zenity"})
        folder.File(file);
    for (const char* file : {"both/zenity", "both/kdialog", "kde/kdialog", "here/zenity"})
        std::filesystem::permissions(folder.path / file, std::filesystem::perms::owner_all);
    const std::string saved = std::getenv("PATH"), cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.path);
    struct Case {
        const char* path;
        const char* kdeSession;
        std::string found;
    };
    const std::string both = (folder.path / "both").string();
    const Case cases[] = {
        {"both", nullptr, both + "/zenity"},
        {"both", "true", both + "/kdialog"},
        {"kde", nullptr, (folder.path / "kde/kdialog").string()},
        {"plain", nullptr, ""},
        {"here", nullptr, ""},
    };
    for (const Case& c : cases) {
        const bool relative = std::string(c.path) == "here";
        setenv("PATH", (relative ? std::string("here") : (folder.path / c.path).string()).c_str(), 1);
        if (c.kdeSession)
            setenv("KDE_FULL_SESSION", c.kdeSession, 1);
        else
            unsetenv("KDE_FULL_SESSION");
        EXPECT_EQ(FindDesktopFileDialog(), c.found) << c.path << (c.kdeSession ? " in KDE" : "");
    }
    unsetenv("KDE_FULL_SESSION");
    setenv("PATH", saved.c_str(), 1);
    std::filesystem::current_path(cwd);
}

// The arguments start in the folder named in full ("/" at its end leaves the name field
// empty) with the save's name after it; the parent window goes to the child alone (zenity:
// WINDOWID in its environment, the caller's own replaced; kdialog: --attach), and a
// locale that is not UTF-8 gives way to C.UTF-8 in the child's environment.
TEST(DesktopFileDialog, CommandLineAndEnvironment)
{
    using Purpose = FileDialogRequest::Purpose;
    struct Case {
        const char* name;
        const char* program;
        Purpose purpose;
        unsigned long parent;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        std::vector<std::string> childEnvironment;
    };
    const std::vector<Case> cases = {
        {"zenity, open, UTF-8 locale",
         "/bin/zenity",
         Purpose::Open,
         42,
         {"LANG=de_DE.UTF-8", "WINDOWID=7", "HOME=/h"},
         {"/bin/zenity", "--file-selection", "--title=T", "--file-filter=*.ondrel", "--filename=/a b/"},
         {"LANG=de_DE.UTF-8", "HOME=/h", "WINDOWID=42"}},
        {"zenity, save, LC_ALL=C over a UTF-8 LANG",
         "/bin/zenity",
         Purpose::Save,
         0,
         {"LC_ALL=C", "LANG=en_US.utf8"},
         {"/bin/zenity", "--file-selection", "--title=T", "--save", "--file-filter=*.ondrel",
          "--filename=/a b/N.ondrel"},
         {"LANG=en_US.utf8", "LC_ALL=C.UTF-8"}},
        {"kdialog, save, no locale",
         "/usr/bin/kdialog",
         Purpose::Save,
         42,
         {"WINDOWID=7"},
         {"/usr/bin/kdialog", "--title=T", "--attach", "42", "--getsavefilename", "/a b/N.ondrel", "(*.ondrel)"},
         {"LC_ALL=C.UTF-8"}},
        {"kdialog, open, LC_CTYPE UTF-8",
         "/usr/bin/kdialog",
         Purpose::Open,
         0,
         {"LANG=C", "LC_CTYPE=C.UTF-8"},
         {"/usr/bin/kdialog", "--title=T", "--getopenfilename", "/a b/", "(*.ondrel)"},
         {"LANG=C", "LC_CTYPE=C.UTF-8"}},
    };
    for (const Case& c : cases) {
        FileDialogRequest request;
        request.purpose = c.purpose;
        request.title = "T";
        request.folder = juce::File("/a b");
        request.name = "N.ondrel";
        const DesktopDialogCommand command = MakeDesktopDialogCommand(c.program, request, c.parent, c.environment);
        EXPECT_EQ(command.arguments, c.arguments) << c.name;
        EXPECT_EQ(command.environment, c.childEnvironment) << c.name;
    }
}

// What the desktop's dialog printed: a full path of a file there (to open), or in a folder
// there (to save) is taken; nothing is a cancel; anything else is refused, named as shown.
// An answer longer than any path is refused as such even where it would name a file there
// once its "./" were dropped, and only its start is shown.
TEST(DesktopFileDialog, AnswersNamingNoUsableFileAreRefused)
{
    TemporaryFolder folder;
    folder.File("A.ondrel");
    const std::string path = folder.path.string();
    std::string tooLong = path + "/";
    while (tooLong.size() < PATH_MAX)
        tooLong += "./";
    // Said as it is: no folder's name is to blame.
    const std::string tooLongForAPath = ", which is too long to be a file's path. Choose again.";
    using Purpose = FileDialogRequest::Purpose;
    struct Case {
        std::string printed;
        Purpose purpose;
        std::string taken;   // the file's path, else empty
        std::string refused; // in the refusal, else none
    };
    const Case cases[] = {
        {"", Purpose::Open, "", ""},
        {"\n", Purpose::Save, "", ""},
        {path + "/A.ondrel\n", Purpose::Open, path + "/A.ondrel", ""},
        {path + "/B.ondrel\n", Purpose::Save, path + "/B.ondrel", ""},
        {path + "/B.ondrel\n", Purpose::Open, "", path + "/B.ondrel\""},
        {path + "/none/B.ondrel\n", Purpose::Save, "", "/none/B.ondrel\""},
        {path + "\n", Purpose::Save, "", path + "\""},
        {"(null)\n", Purpose::Open, "", "\"(null)\""},
        {"(null)\n", Purpose::Save, "", "\"(null)\""},
        {"A.ondrel\n", Purpose::Open, "", "\"A.ondrel\""},
        {path + "/\xE9t\xE9.ondrel\n", Purpose::Save, "", "/\xEF\xBF\xBDt\xEF\xBF\xBD.ondrel\" is not valid UTF-8"},
        {tooLong + "A.ondrel\n", Purpose::Open, "", "\"" + tooLong.substr(0, 100) + "...\"" + tooLongForAPath},
        {tooLong + "B.ondrel\n", Purpose::Save, "", "\"" + tooLong.substr(0, 100) + "...\"" + tooLongForAPath},
    };
    for (const Case& c : cases) {
        const DesktopDialogAnswer answer = ReadDesktopDialogAnswer(c.printed, c.purpose);
        const std::string name = c.printed + (c.purpose == Purpose::Open ? " to open" : " to save");
        EXPECT_EQ(answer.file.getFullPathName().toStdString(), c.taken) << name;
        if (c.refused.empty())
            EXPECT_TRUE(answer.refusal.isEmpty()) << name << ": " << answer.refusal;
        else
            EXPECT_TRUE(answer.refusal.contains(juce::String::fromUTF8(c.refused.c_str()))) << name << ": " << answer.refusal;
    }
}

// ---- create-node menu ---------------------------------------------------------------

TEST(CreateNodeMenu, TwelveCategoriesThenTheModuleFolders)
{
    CreateNodeMenu empty = BuildCreateNodeMenu({juce::File("/nonexistent/ondrel/modules")});
    std::vector<MenuEntry> top = Entries(empty.menu);
    ASSERT_EQ(top.size(), 13u);
    const char* names[] = {"Utilities", "Sub-Patches", "Synthesis", "MIDI", "Effects", "Level",
                           "Math", "Mixer", "Metering", "DSP", "Switch", "Poly"};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(top[i].text, names[i]);
        EXPECT_TRUE(top[i].isSubMenu);
    }
    EXPECT_TRUE(top[12].isSeparator);

    // Ids 1 to 55 in menu order, each naming its type.
    int id = 0;
    for (size_t i = 0; i < 12; ++i)
        for (const MenuEntry& item : Entries(*SubMenu(empty.menu, names[i]))) {
            EXPECT_EQ(item.id, ++id);
            EXPECT_EQ(empty.nodeTypesByItemId.at(item.id), item.text);
        }
    EXPECT_EQ(id, 55);
    EXPECT_EQ(empty.nodeTypesByItemId.at(15), "Sample & Hold");
    EXPECT_EQ(empty.nodeTypesByItemId.at(55), "QuadToMono");
    for (const char* notOffered : {"Sub", "Sin", "Div"})
        for (const auto& [itemId, type] : empty.nodeTypesByItemId)
            EXPECT_NE(type, notOffered);

    // Module folders follow the separator in the top-level menu, ids running on from
    // one folder to the next; a file removed between two builds is gone from the next.
    TemporaryFolder one, two;
    one.File("a.ondrel");
    two.File("b.ondrel");
    two.File("sub/c.ondrel");
    CreateNodeMenu withModules = BuildCreateNodeMenu({one.Juce(), two.Juce()});
    top = Entries(withModules.menu);
    ASSERT_GE(top.size(), 15u);
    EXPECT_EQ(top[13].text, "a");
    EXPECT_EQ(top[13].id, 10000);
    EXPECT_EQ(withModules.patchFilesByItemId.size(), 3u);
    EXPECT_EQ(withModules.patchFilesByItemId.at(10000), one.Juce("a.ondrel"));
    std::filesystem::remove(one.path / "a.ondrel");
    CreateNodeMenu again = BuildCreateNodeMenu({one.Juce(), two.Juce()});
    EXPECT_EQ(again.patchFilesByItemId.size(), 2u);
    EXPECT_EQ(again.patchFilesByItemId.count(10002), 0u);
}

// ---- node reference -----------------------------------------------------------------

TEST(NodeReference, EveryRegisteredKindIsDescribed)
{
    std::vector<std::string> types = OndrelFactory::Instance().GetTypeNames();
    ASSERT_FALSE(types.empty());
    for (const std::string& type : types)
        EXPECT_NE(NodeDescription(type), nullptr) << "no description of \"" << type << "\"";
    // Every kind the create-node menu offers is described, registered yet or not.
    for (const NodeMenuCategory& category : NodeMenuCategories())
        for (const char* type : category.types)
            EXPECT_NE(NodeDescription(type), nullptr) << type;
}

namespace {

std::string UnescapeHtml(std::string text)
{
    for (auto [escaped, plain] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at + 1))
            text.replace(at, std::string(escaped).size(), plain);
    return text;
}

// The port names of each kind's section of the page: type name to inputs and outputs.
std::map<std::string, NodeKindPorts> ReadReferencePage(const std::string& page)
{
    auto between = [](const std::string& text, size_t from, const std::string& open, const std::string& close) {
        size_t start = text.find(open, from);
        if (start == std::string::npos)
            return std::pair{std::string(), std::string::npos};
        start += open.size();
        size_t end = text.find(close, start);
        return std::pair{text.substr(start, end - start), end};
    };
    auto codes = [&between](const std::string& paragraph) {
        std::vector<std::string> names;
        for (auto [name, at] = between(paragraph, 0, "<code>", "</code>"); at != std::string::npos;
             std::tie(name, at) = between(paragraph, at, "<code>", "</code>"))
            names.push_back(UnescapeHtml(name));
        return names;
    };
    std::map<std::string, NodeKindPorts> kinds;
    for (size_t at = page.find("<section"); at != std::string::npos; at = page.find("<section", at + 1)) {
        const std::string section = page.substr(at, page.find("</section>", at) - at);
        const std::string type = UnescapeHtml(between(section, section.find("<h2>"), "</a>", "</h2>").first);
        kinds[type] = {type, codes(between(section, 0, "<p>Inputs: ", "</p>").first),
                       codes(between(section, 0, "<p>Outputs: ", "</p>").first)};
    }
    return kinds;
}

// A port is named by the label the node draws beside it; one drawn without a label by its name.
template <typename Port>
std::vector<std::string> DrawnPortNames(const std::vector<Port*>& ports)
{
    std::vector<std::string> names;
    for (Port* port : ports) {
        const std::string* label = port->GetShownLabel();
        names.push_back(label && !label->empty() ? *label : port->GetName());
    }
    return names;
}

} // namespace

// The page the build installs beside the program, against every kind as it is drawn.
TEST(NodeReference, PagesNamePortsAsTheNodesDrawThem)
{
    std::ifstream file(ONDREL_NODE_REFERENCE_PAGE, std::ios::binary);
    ASSERT_TRUE(file) << ONDREL_NODE_REFERENCE_PAGE;
    const std::map<std::string, NodeKindPorts> pages =
        ReadReferencePage(std::string(std::istreambuf_iterator<char>(file), {}));

    std::vector<std::string> types = OndrelFactory::Instance().GetTypeNames();
    EXPECT_EQ(types.size(), 58u);
    EXPECT_EQ(pages.size(), types.size());
    OndrelEditor editor;
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        OndrelNode* node = editor.GetRootPatch()->CreateNode(type, NewUUID());
        ASSERT_NE(node, nullptr);
        auto page = pages.find(type);
        ASSERT_NE(page, pages.end());
        EXPECT_EQ(page->second.inputs, DrawnPortNames(node->GetInputs()));
        EXPECT_EQ(page->second.outputs, DrawnPortNames(node->GetOutputs()));
    }
    // The oscillator, as a user reads it.
    EXPECT_EQ(pages.at("Osc").inputs, (std::vector<std::string>{"Hz", "amp", "sync", "shp"}));
}

TEST(NodeReference, AnchorsAreLowerCasedTypeNamesInEscapedPages)
{
    EXPECT_EQ(NodeAnchor("Osc"), "osc");
    EXPECT_EQ(NodeAnchor("Sample & Hold"), "sample & hold");
    EXPECT_EQ(NodeAnchor("RGBLight"), "rgblight");
    EXPECT_EQ(NodeAnchor("Mixer4x1"), "mixer4x1");
    EXPECT_EQ(NodeAnchor("\xc3\x84rger"), "\xc3\x84rger"); // bytes beyond ASCII stay

    std::string page = MakeNodeReferencePage({{"Sample & Hold", {"in", "trigger"}, {"out"}}, {"Osc", {}, {"<x>"}}});
    EXPECT_NE(page.find("<section id=\"sample &amp; hold\">"), std::string::npos);
    EXPECT_NE(page.find("<h2><a name=\"sample &amp; hold\"></a>Sample &amp; Hold</h2>"), std::string::npos);
    EXPECT_NE(page.find("Inputs: <code>in</code>, <code>trigger</code>"), std::string::npos);
    EXPECT_NE(page.find(NodeDescription("Sample & Hold")), std::string::npos);
    EXPECT_NE(page.find("<section id=\"osc\">"), std::string::npos);
    EXPECT_NE(page.find("Inputs: none"), std::string::npos);
    EXPECT_NE(page.find("<code>&lt;x&gt;</code>"), std::string::npos);
}

// ---- look-and-feel ------------------------------------------------------------------

TEST(LookAndFeel, MenuBackgroundIsARoundedTranslucentBoxInAColouredFrame)
{
    OndrelLookAndFeel lookAndFeel;
    juce::Image image(juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuBackground(g, 200, 100);
    }
    auto argb = [&](int x, int y) { return image.getPixelAt(x, y).getARGB(); };
    // Inside: grey 25 at alpha 204 (the image keeps colours premultiplied; getPixelAt undoes it).
    juce::Colour inside = image.getPixelAt(100, 50);
    EXPECT_EQ(inside.getAlpha(), 204);
    EXPECT_NEAR(inside.getRed(), 25, 1);
    EXPECT_NEAR(inside.getGreen(), 25, 1);
    EXPECT_NEAR(inside.getBlue(), 25, 1);
    // The 2-pixel frame inset by 1 pixel: opaque (204, 54, 91) on the straight edges.
    for (auto [x, y] : {std::pair{1, 50}, std::pair{198, 50}, std::pair{100, 1}, std::pair{100, 98}}) {
        juce::Colour frame = image.getPixelAt(x, y);
        EXPECT_EQ(frame.getAlpha(), 255) << x << "," << y;
        EXPECT_NEAR(frame.getRed(), 204, 2) << x << "," << y;
        EXPECT_NEAR(frame.getGreen(), 54, 2) << x << "," << y;
        EXPECT_NEAR(frame.getBlue(), 91, 2) << x << "," << y;
    }
    // The rounded corners (radius 10) leave the image's corners empty.
    EXPECT_EQ(argb(0, 0), 0u);
    EXPECT_EQ(argb(199, 99), 0u);

    // A menu one pixel wide gets a frame of width 0: a line down x = 1, two pixels thick,
    // so the menu's one column shows the frame colour and nothing lands beside the line.
    // Drawn two pixels in from the image's left edge to see what falls left of the menu.
    juce::Image narrow(juce::Image::ARGB, 5, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g(narrow);
        g.setOrigin(2, 10);
        lookAndFeel.drawPopupMenuBackground(g, 1, 40);
    }
    for (int y = 5; y < 35; ++y) {
        auto column = [&](int x) { return narrow.getPixelAt(x + 2, y + 10).getARGB(); };
        EXPECT_EQ(column(-1), 0u) << "left of the menu, row " << y;
        EXPECT_EQ(column(0), 0xffcc365bu) << "the menu's column, row " << y;
        EXPECT_EQ(column(1), 0xffcc365bu) << "the line's right half, row " << y;
        EXPECT_EQ(column(2), 0u) << "right of the line, row " << y;
    }

    // The colours of menus and alerts.
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xcc191919u);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::textColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff63d6feu);
    EXPECT_EQ(lookAndFeel.findColour(juce::AlertWindow::backgroundColourId).getARGB(), 0xffffffffu);
}

TEST(LookAndFeel, EveryFontUsesTheEmbeddedTypeface)
{
    OndrelLookAndFeel lookAndFeel;
    juce::Typeface::Ptr plain = lookAndFeel.getTypefaceForFont(juce::Font(12.0f));
    ASSERT_NE(plain, nullptr);
    juce::Typeface::Ptr boldSerif =
        lookAndFeel.getTypefaceForFont(juce::Font(juce::Font::getDefaultSerifFontName(), 30.0f, juce::Font::bold));
    EXPECT_EQ(plain.get(), boldSerif.get());
    int size = 0;
    const char* bytes = ResourceTable("InputSansRegular_ttf", size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(plain->getName(), juce::Typeface::createSystemTypefaceFor(bytes, size_t(size))->getName());
    EXPECT_NE(plain->getName(), juce::Font::getDefaultSerifFontName());
}
