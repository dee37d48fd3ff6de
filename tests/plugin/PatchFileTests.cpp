// Import, export and insertion of patch files, as the plug-in window's commands and
// Insert Patch... run them.

#include "ondrel/PatchFiles.h"

#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests that patch files export, import and insert, driven through free functions over an editor.
// Each test's fixture makes its own temporary folder and an editor holding two committed nodes,
// and removes the folder afterwards. The tests compare the editor's saved bytes before and after
// each call: a failed load or insert must leave them unchanged, and a failed export must leave the
// old file's bytes and owner. Failure reasons come back through an optional string pointer and are
// checked word for word.
std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Prints "(not saved)" for an empty optional so an assertion message still shows something.
std::string Text(const std::optional<std::vector<char>>& bytes)
{
    return bytes ? Text(*bytes) : "(not saved)";
}

class PatchFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel test runs and separate tests out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("ondrel-patch-files-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        editor = MakeEditor();
        editor->CreateNode("Sin", Vec2(10, 20));
        editor->CreateNode("Phasor", Vec2(-40, 5));
        // Committing makes the nodes part of the saved document, so it differs from a fresh
        // editor's.
        editor->Commit();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::shared_ptr<OndrelEditor> editor;
};

} // namespace

TEST_F(PatchFiles, ExportThenImportGivesTheSameDocument)
{
    const std::string before = Text(editor->Save());
    const std::string path = (folder / "patch.ondrel").string();
    ASSERT_TRUE(SavePatchFile(*editor, path));

    std::shared_ptr<OndrelEditor> other = MakeEditor();
    ASSERT_TRUE(LoadPatchFile(*other, path));
    EXPECT_EQ(Text(other->Save()), before);
    ASSERT_TRUE(LoadPatchFile(*editor, path));
    EXPECT_EQ(Text(editor->Save()), before);

    // Exporting over an existing file replaces it whole.
    std::shared_ptr<OndrelEditor> empty = MakeEditor();
    // The empty editor's document is shorter than the old file's, so a match after reloading shows
    // no old bytes remain past the new end.
    ASSERT_TRUE(SavePatchFile(*empty, path));
    ASSERT_TRUE(LoadPatchFile(*other, path));
    EXPECT_EQ(Text(other->Save()), Text(empty->Save()));
}

TEST_F(PatchFiles, UnreadableFilesChangeNothing)
{
    const std::string before = Text(editor->Save());
    const std::string empty = (folder / "empty.ondrel").string();
    // Three unreadable kinds: a zero-length file, JSON cut off mid-object, and valid JSON without
    // a "patch" member.
    std::ofstream(empty).close();
    const std::string garbage = (folder / "garbage.ondrel").string();
    std::ofstream(garbage) << "{\"patch\": ";
    const std::string noPatch = (folder / "no-patch.ondrel").string();
    std::ofstream(noPatch) << R"({"version": 1, "author": "Ada"})";
    // Besides the files, a path that does not exist and the folder itself are tried.
    for (const std::string& path : {empty, garbage, (folder / "missing.ondrel").string(), folder.string()}) {
        std::string loadFailure, insertFailure;
        EXPECT_FALSE(LoadPatchFile(*editor, path, &loadFailure)) << path;
        EXPECT_EQ(Text(editor->Save()), before) << path;
        // Insertion gives the reason loading gives.
        EXPECT_FALSE(InsertPatchFile(*editor, path, Vec2(0, 0), nullptr, &insertFailure)) << path;
        EXPECT_EQ(insertFailure, loadFailure) << path;
        EXPECT_EQ(Text(editor->Save()), before) << path;
    }
    // A document with no patch loads as an empty one but has nothing to insert.
    std::string failure;
    EXPECT_FALSE(InsertPatchFile(*editor, noPatch, Vec2(0, 0), nullptr, &failure));
    EXPECT_EQ(failure, "Couldn't load file: not a patch document (" + noPatch + ").");
    EXPECT_EQ(Text(editor->Save()), before);
}

TEST_F(PatchFiles, AnUnwritableTargetReportsFailureAndKeepsTheOldFile)
{
    const std::string blocker = (folder / "not-a-folder").string();
    std::ofstream(blocker) << "kept";
    std::string failure;
    // The path runs through a regular file as though it were a folder.
    EXPECT_FALSE(SavePatchFile(*editor, blocker + "/patch.ondrel", &failure));
    EXPECT_EQ(failure, "Couldn't save file: a part of the path is not a folder (" + blocker + "/patch.ondrel).");
    EXPECT_FALSE(SavePatchFile(*editor, folder.string(), &failure));
    EXPECT_EQ(failure, "Couldn't save file: it is a folder (" + folder.string() + ").");
    const std::string fifo = (folder / "fifo.ondrel").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // Exporting to a fifo must fail without replacing it, which the check after it confirms.
    EXPECT_FALSE(SavePatchFile(*editor, fifo, &failure));
    EXPECT_EQ(failure, "Couldn't save file: not a regular file (" + fifo + ").");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // All three refused exports leave the blocking file's contents as they were.
    std::ifstream in(blocker);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
}

// Export goes over an existing file only where the user could write that file itself (the
// super-user writes any), in a folder that anyone may write and that is not sticky; a
// refused export says why and leaves the file's bytes and owner.
TEST_F(PatchFiles, ExportOverAFileTheUserMayNotWriteIsRefused)
{
    // Changing the effective user and a file's owner needs the super-user.
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only the super-user can try files of other users.";
    }
    const std::string exported = Text(editor->Save());
    struct Case {
        const char* name;
        bool own;            // the user's file, else another user's
        mode_t mode;         // 0 for no file yet
        const char* refusal; // for the ordinary user, or null where it saves
    } cases[] = {
        {"its own writable file", true, 0644, nullptr},
        {"a new file", true, 0, nullptr},
        {"its own read-only file", true, 0444, "the file is read-only"},
        {"another user's file", false, 0644, "permission denied"},
    };
    // Mode 0777 with no sticky bit, so uid 65534 may create files here.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    int number = 0;
    for (const uid_t user : {0u, 65534u})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + ", user " + std::to_string(user);
            const std::string path = (folder / ("patch" + std::to_string(++number) + ".ondrel")).string();
            // Another user's file belongs to whichever of 0 and 65534 is not running: run as
            // 65534, it is owned by 0.
            const uid_t owner = c.own ? user : user == 0 ? 65534 : 0;
            if (c.mode != 0) {
                std::ofstream(path) << "old";
                ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
                ASSERT_EQ(chown(path.c_str(), owner, 0), 0);
            }
            std::string failure;
            // Only the save runs as the chosen user; going back to 0 right after lets the checks
            // below read and stat any file.
            ASSERT_EQ(seteuid(user), 0);
            const bool saved = SavePatchFile(*editor, path, &failure);
            ASSERT_EQ(seteuid(0), 0);

            // The super-user writes any file, so a refusal applies only when running as 65534.
            const bool refused = c.refusal && user != 0;
            EXPECT_EQ(saved, !refused) << name << ": " << failure;
            std::ifstream in(path);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, refused ? "old" : exported) << name;
            struct stat info;
            ASSERT_EQ(stat(path.c_str(), &info), 0) << name;
            // Even a successful export over another user's file keeps that file's owner.
            EXPECT_EQ(info.st_uid, owner) << name;
            if (refused) {
                EXPECT_EQ(failure, "Couldn't save file: " + std::string(c.refusal) + " (" + path + ").") << name;
            }
        }
    // One entry per case and user, eight in all: an export leaves nothing else in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), number);
}
