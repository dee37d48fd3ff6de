// Import, export and insertion of patch files, as the plug-in window's commands and
// Insert Patch... run them.

#include "ondrel/PatchFiles.h"

#include "ondrel/OndrelEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Text(const std::optional<std::vector<char>>& bytes)
{
    return bytes ? Text(*bytes) : "(not saved)";
}

class PatchFiles : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("ondrel-patch-files-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        editor = MakeEditor();
        editor->CreateNode("Sin", Vec2(10, 20));
        editor->CreateNode("Phasor", Vec2(-40, 5));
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
    ASSERT_TRUE(SavePatchFile(*empty, path));
    ASSERT_TRUE(LoadPatchFile(*other, path));
    EXPECT_EQ(Text(other->Save()), Text(empty->Save()));
}

TEST_F(PatchFiles, UnreadableFilesChangeNothing)
{
    const std::string before = Text(editor->Save());
    const std::string empty = (folder / "empty.ondrel").string();
    std::ofstream(empty).close();
    const std::string garbage = (folder / "garbage.ondrel").string();
    std::ofstream(garbage) << "{\"patch\": ";
    const std::string noPatch = (folder / "no-patch.ondrel").string();
    std::ofstream(noPatch) << R"({"version": 1, "author": "Ada"})";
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
    EXPECT_FALSE(SavePatchFile(*editor, blocker + "/patch.ondrel", &failure));
    EXPECT_EQ(failure, "Couldn't save file: a part of the path is not a folder (" + blocker + "/patch.ondrel).");
    EXPECT_FALSE(SavePatchFile(*editor, folder.string(), &failure));
    EXPECT_EQ(failure, "Couldn't save file: it is a folder (" + folder.string() + ").");
    const std::string fifo = (folder / "fifo.ondrel").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_FALSE(SavePatchFile(*editor, fifo, &failure));
    EXPECT_EQ(failure, "Couldn't save file: not a regular file (" + fifo + ").");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::ifstream in(blocker);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
}
