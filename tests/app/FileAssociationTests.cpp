/*
 * These tests cover FileAssociation's quoting of an executable path for a desktop entry's Exec
 * line and its merging of the application/x-ondrel default into mimeapps.list text. They also
 * check that Register writes the MIME package, the desktop entry and the list into the XDG
 * folders. The fixture points XDG_DATA_HOME and XDG_CONFIG_HOME at a folder of its own for each
 * process and deletes it after each test. The Register tests check the written text and that a
 * second run replaces no file. They also check that a list the user cannot read is left as it was
 * and is reported on stderr.
 */
#include "app/FileAssociation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ino_t Inode(const fs::path& path)
{
    struct stat info;
    // A failed stat gives 0, so a missing file compares as inode 0.
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(FileAssociation, ExecArgumentsAreQuotedWithBothEscapes)
{
    struct Case {
        std::string path, exec;
    } cases[] = {
        {"/usr/bin/ondrel", R"("/usr/bin/ondrel")"},
        {"/home/a b/ondrel", R"("/home/a b/ondrel")"},
        {R"(/x/"q"/o)", R"("/x/\\"q\\"/o")"},
        {"/x/$HOME`/o", R"("/x/\\$HOME\\`/o")"},
        {R"(/x\y)", R"("/x\\\\y")"},
        {"/x/100%/o", R"("/x/100%%/o")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileAssociation::QuoteExecArgument(c.path), c.exec) << c.path;
}

TEST(FileAssociation, MimeAppsListKeepsEveryLineNotOurs)
{
    const std::string list = "# mine\n"
                             "[Default Applications]\n"
                             "text/plain=editor.desktop\n"
                             "application/x-ondrel=other.desktop\n"
                             "\n"
                             "[Added Associations]\n"
                             "image/png=viewer.desktop;\n";
    // An existing application/x-ondrel line is rewritten in place. Comments, other keys, blank
    // lines and other sections come through unchanged.
    EXPECT_EQ(FileAssociation::WithDefaultApplication(list), "# mine\n"
                                                             "[Default Applications]\n"
                                                             "text/plain=editor.desktop\n"
                                                             "application/x-ondrel=ondrel.desktop\n"
                                                             "\n"
                                                             "[Added Associations]\n"
                                                             "image/png=viewer.desktop;\n");
    const std::string noDefaults = "[Added Associations]\nimage/png=viewer.desktop;\n";
    EXPECT_EQ(FileAssociation::WithDefaultApplication(noDefaults),
              noDefaults + "\n[Default Applications]\napplication/x-ondrel=ondrel.desktop\n");
    const std::string sectionFirst = "[Default Applications]\ntext/plain=e.desktop\n\n[Added Associations]\n";
    EXPECT_EQ(FileAssociation::WithDefaultApplication(sectionFirst),
              "[Default Applications]\ntext/plain=e.desktop\napplication/x-ondrel=ondrel.desktop\n\n[Added Associations]\n");
    // Empty input gives the section alone, with no leading blank line.
    EXPECT_EQ(FileAssociation::WithDefaultApplication(""), "[Default Applications]\napplication/x-ondrel=ondrel.desktop\n");
}

// XDG data and config folders of the test's own.
class FileAssociationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // This clears anything a run with the same pid left behind. Only the config folder is
        // made, so Register must create the data folders itself.
        fs::remove_all(root);
        fs::create_directories(root / "config");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }

    // The pid in the name keeps test processes that run at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("ondrel-xdg-" + std::to_string(getpid()));
};

TEST_F(FileAssociationTest, RegistersIntoTheXdgFoldersOnceOnly)
{
    std::ofstream(root / "config" / "mimeapps.list") << "[Added Associations]\nimage/png=viewer.desktop;\n";

    FileAssociation::Register("/opt/my apps/ondrel");

    const fs::path mime = root / "data" / "mime" / "packages" / "ondrel.xml";
    const fs::path desktop = root / "data" / "applications" / "ondrel.desktop";
    const fs::path list = root / "config" / "mimeapps.list";
    EXPECT_NE(ReadFile(mime).find("<mime-type type=\"application/x-ondrel\">"), std::string::npos);
    EXPECT_NE(ReadFile(mime).find("<glob pattern=\"*.ondrel\"/>"), std::string::npos);
    // The path with a space comes quoted and is followed by the %f field code.
    EXPECT_NE(ReadFile(desktop).find("\nExec=\"/opt/my apps/ondrel\" %f\n"), std::string::npos) << ReadFile(desktop);
    EXPECT_NE(ReadFile(desktop).find("\nMimeType=application/x-ondrel;\n"), std::string::npos);
    EXPECT_EQ(ReadFile(list), "[Added Associations]\nimage/png=viewer.desktop;\n\n"
                              "[Default Applications]\napplication/x-ondrel=ondrel.desktop\n");

    // A second run finds everything in place and rewrites nothing.
    const ino_t inodes[] = {Inode(mime), Inode(desktop), Inode(list)};
    FileAssociation::Register("/opt/my apps/ondrel");
    EXPECT_EQ(Inode(mime), inodes[0]);
    EXPECT_EQ(Inode(desktop), inodes[1]);
    EXPECT_EQ(Inode(list), inodes[2]);
}

TEST_F(FileAssociationTest, AListThatCannotBeReadIsLeftAlone)
{
    const fs::path list = root / "config" / "mimeapps.list";
    const std::string users = "[Default Applications]\ntext/plain=editor.desktop\n";
    std::ofstream(list) << users;
    // Another user's private file in a folder this user may write, as an earlier run
    // under sudo leaves it. The super-user reads anything: run as an ordinary user then.
    chmod(list.c_str(), 0600);
    // The folder is left writable by anyone, so only the file's mode keeps the list from being
    // read.
    chmod((root / "config").c_str(), 0777);
    const bool asRoot = geteuid() == 0;
    testing::internal::CaptureStderr();
    if (asRoot) {
        // As root, the effective uid drops to 65534, for which the root-owned 0600 file is
        // unreadable. Otherwise mode 0 makes it unreadable for its owner. Both are undone after
        // Register so ReadFile and TearDown can reach the file.
        ASSERT_EQ(seteuid(65534), 0);
    } else {
        chmod(list.c_str(), 0);
    }
    FileAssociation::Register("/usr/bin/ondrel");
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    } else {
        chmod(list.c_str(), 0600);
    }
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(list), users);
    // The list must keep the user's text, and stderr must name its path followed by " cannot be
    // read".
    EXPECT_NE(message.find(list.string() + " cannot be read"), std::string::npos) << message;
}

} // namespace
