#include "util/FileReplace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Every call of umask in this process, counted: the umask is the whole process's, so
// setting it even for a moment changes the files every other thread creates.
static std::atomic<int> umaskCalls{0};
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class FileReplaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("ondrel-replace-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "patch.ondrel";
        WriteFile(file, oldText);
    }
    void TearDown() override
    {
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }
    // Only the document itself: no temporary left behind.
    void ExpectOnlyTheDocument()
    {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"patch.ondrel"});
    }

    const std::string oldText = "{\"old\": true}";
    fs::path folder, file;
};

TEST_F(FileReplaceTest, ReplacesTheWholeFileAndKeepsItsPermissions)
{
    chmod(file.c_str(), 0640);
    const std::string text = "{\"new\": \"a longer document than before\"}";
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(file.string(), text.data(), text.size(), &error)) << error;
    EXPECT_EQ(ReadFile(file), text);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ExpectOnlyTheDocument();
}

TEST_F(FileReplaceTest, EmptyContentsLeaveAnEmptyFileNotNone)
{
    ASSERT_TRUE(ReplaceFileContents(file.string(), nullptr, 0));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(FileReplaceTest, WritesThroughASymbolicLink)
{
    const fs::path link = folder / "link.ondrel";
    fs::create_symlink(file, link);
    ASSERT_TRUE(ReplaceFileContents(link.string(), "new", 3));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(file), "new");
}

TEST_F(FileReplaceTest, NewFileGetsTheUmasksPermissionsWithoutTouchingIt)
{
    const mode_t old = umask(027);
    umaskCalls = 0;
    const fs::path created = folder / "new.ondrel";
    const bool saved = ReplaceFileContents(created.string(), "new", 3);
    const int calls = umaskCalls;
    umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(calls, 0);
    struct stat info;
    ASSERT_EQ(stat(created.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileReplaceTest, WritesThroughADanglingLinkAndFailsOnALoop)
{
    // A relative link to a link to a file not made yet.
    fs::create_directories(folder / "real");
    fs::create_symlink(folder / "real" / "later.ondrel", folder / "real" / "absolute");
    fs::create_symlink("real/absolute", folder / "dangling.ondrel");
    std::string error;
    ASSERT_TRUE(ReplaceFileContents((folder / "dangling.ondrel").string(), "new", 3, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.ondrel"));
    EXPECT_TRUE(fs::is_symlink(folder / "real" / "absolute"));
    EXPECT_EQ(ReadFile(folder / "real" / "later.ondrel"), "new");

    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    EXPECT_FALSE(ReplaceFileContents((folder / "a").string(), "new", 3, &error));
    EXPECT_NE(error.find("links"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "a"));
    EXPECT_TRUE(fs::is_symlink(folder / "b"));
}

TEST_F(FileReplaceTest, MissingFolderFailsAndCreatesNothing)
{
    std::string error;
    EXPECT_FALSE(ReplaceFileContents((folder / "nowhere" / "a.ondrel").string(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    ExpectOnlyTheDocument();
}

TEST_F(FileReplaceTest, UnwritableFolderFailsWithTheOldFileIntact)
{
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // The super-user writes anywhere: try as an ordinary user.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    const bool saved = ReplaceFileContents(file.string(), "new", 3);
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(file), oldText);
}

TEST_F(FileReplaceTest, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    // A file-size limit makes the write itself fail, as a full disk would.
    const std::string text(1 << 16, 'x');
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {4096, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool saved = ReplaceFileContents(file.string(), text.data(), text.size(), &error);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), oldText);
    ExpectOnlyTheDocument();
}

TEST_F(FileReplaceTest, KilledBeforeTheRenameLeavesTheOldFileWhole)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string text(1 << 20, 'y');
        WriteTemporaryBeside(file.string(), text.data(), text.size());
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(file), oldText);
}

} // namespace
