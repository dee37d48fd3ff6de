#include "util/FileReplace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>
#include <tuple>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/acl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// While set, every write of this process fails with this error, as on a failing disk.
static std::atomic<int> writeFailure{0};
extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    if (const int code = writeFailure) {
        errno = code;
        return -1;
    }
    return static_cast<ssize_t>(syscall(SYS_write, fd, bytes, count));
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

// The extended attributes of an entry, its access list among them, as "name=value" lines.
std::string Attributes(const fs::path& path)
{
    std::string names(llistxattr(path.c_str(), nullptr, 0) > 0 ? 4096 : 0, '\0');
    names.resize(size_t(std::max<ssize_t>(0, llistxattr(path.c_str(), names.data(), names.size()))));
    std::string text;
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        std::string value(4096, '\0');
        value.resize(size_t(std::max<ssize_t>(0, lgetxattr(path.c_str(), name, value.data(), value.size()))));
        text += std::string(name) + "=" + value + "\n";
    }
    return text;
}

// Every entry below a folder, links not followed: type and permissions, owner, group,
// the bytes of a file or the target of a link, and the extended attributes.
using Tree = std::map<std::string, std::tuple<mode_t, uid_t, gid_t, std::string, std::string>>;

Tree Snapshot(const fs::path& root)
{
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        struct stat info;
        if (lstat(entry.path().c_str(), &info) != 0)
            continue;
        std::string contents;
        if (S_ISLNK(info.st_mode))
            contents = fs::read_symlink(entry.path()).string();
        else if (S_ISREG(info.st_mode))
            contents = ReadFile(entry.path());
        tree[entry.path().string()] = {info.st_mode, info.st_uid, info.st_gid, contents, Attributes(entry.path())};
    }
    return tree;
}

// Runs `work` with the effective user `uid`, back to the super-user afterwards.
template <typename Work>
void RunAs(uid_t uid, Work work)
{
    const uid_t own = geteuid();
    if (uid != own) {
        ASSERT_EQ(seteuid(uid), 0);
    }
    work();
    if (uid != own) {
        ASSERT_EQ(seteuid(own), 0);
    }
}

// The group through which the tests share root's files with the ordinary user.
constexpr gid_t sharedGroup = 4343;

// Makes the faccessat2 system call fail with `code`, as the filters of older containers
// do (EPERM) or as a kernel without it does (ENOSYS), for this process and its children.
// False when no filter could be set or the call still answers otherwise.
bool AnswerFaccessat2With(int code)
{
    constexpr unsigned faccessat2Number = 439; // in the table every architecture shares since 5.1
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, faccessat2Number, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(code) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter = {sizeof program / sizeof program[0], program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0 &&
           syscall(faccessat2Number, AT_FDCWD, "/", F_OK, 0) == -1 && errno == code;
}

// How a save went.
struct Outcome {
    bool saved = false;
    std::string error;
};

// Saves `text` to `path` in a child process that runs as `uid` (an ordinary user with the
// shared group as its only other group, unless it is the caller itself), optionally with
// faccessat2 answered by `faccessat2Answer` and with a limit to the size of files.
Outcome SaveInChild(const fs::path& path, const std::string& text, uid_t uid, int faccessat2Answer = 0,
                    rlim_t fileSizeLimit = RLIM_INFINITY)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return {false, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const gid_t groups[] = {sharedGroup};
        bool ready = uid == geteuid() || (setgroups(1, groups) == 0 && setgid(uid) == 0 && setuid(uid) == 0);
        ready = ready && (faccessat2Answer == 0 || AnswerFaccessat2With(faccessat2Answer));
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {fileSizeLimit, fileSizeLimit};
            ready = ready && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        std::string error = ready ? "" : "the child could not become the saver";
        const char saved = ready && ReplaceFileContents(path.string(), text.data(), text.size(), &error);
        const bool told = write(channel[1], &saved, 1) == 1 && write(channel[1], error.data(), error.size()) >= 0;
        _exit(told ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char block[256];
    for (ssize_t got; (got = read(channel[0], block, sizeof block)) != 0;)
        if (got > 0)
            answer.append(block, size_t(got));
        else if (errno != EINTR)
            break;
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        answer.empty())
        return {false, "the child saving the file failed"};
    return {answer[0] != 0, answer.substr(1)};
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

// What a document last read or wrote against what the file holds now: only the same bytes
// count, across the blocks they are hashed in. A byte changed in place (in the first block
// or the last), one added or one cut off, the file gone, or a folder or a FIFO in its place
// does not, and the FIFO is not waited on.
TEST_F(FileReplaceTest, AFileHoldsOnlyTheBytesItWasSeenWith)
{
    const auto changeByteAt = [this](size_t at) {
        std::string text = ReadFile(file);
        text[at] ^= 1;
        const int fd = open(file.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, text.data() + at, 1, off_t(at)), 1);
        close(fd);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& text)> change;
        bool holds;
        bool needsAByte = false; // changes a byte of the text
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, true},
        {"the same bytes in a new file", [this](const std::string& text) { fs::remove(file); WriteFile(file, text); },
         true},
        {"the first byte changed", [&](const std::string&) { changeByteAt(0); }, false, true},
        {"the last byte changed", [&](const std::string& text) { changeByteAt(text.size() - 1); }, false, true},
        {"a byte added", [this](const std::string& text) { WriteFile(file, text + "x"); }, false},
        {"a byte cut off", [this](const std::string& text) { WriteFile(file, text.substr(1)); }, false, true},
        {"gone", [this](const std::string&) { fs::remove(file); }, false},
        {"a folder", [this](const std::string&) { fs::remove(file); fs::create_directory(file); }, false},
        {"a FIFO", [this](const std::string&) { fs::remove(file); mkfifo(file.c_str(), 0600); }, false},
    };
    const std::string texts[] = {"", oldText, std::string(65536, 'z'), std::string(3 * 65536 + 17, 'y')};
    for (const std::string& text : texts)
        for (const Case& c : cases) {
            if (text.empty() && c.needsAByte)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(text.size()) + " bytes");
            fs::remove_all(file);
            WriteFile(file, text);
            const FileContents seen = ContentsOf(text.data(), text.size());
            c.change(text);
            EXPECT_EQ(FileHolds(file.string(), seen), c.holds);
        }
}

// One file by any of its names: a symbolic link, a hard link, "." and "..", a relative
// path; a file that is not there by the path its folders resolve to. Another file with the
// same bytes is another file.
TEST_F(FileReplaceTest, TheSameFileByAnyOfItsNames)
{
    fs::create_directory(folder / "sub");
    fs::create_directory_symlink(folder / "sub", folder / "linked");
    fs::create_symlink(file, folder / "link.ondrel");
    fs::create_hard_link(file, folder / "hard.ondrel");
    WriteFile(folder / "other.ondrel", oldText);
    const std::string path = file.string(), in = folder.string();
    const fs::path workingFolder = fs::current_path();
    fs::current_path(folder / "sub");
    const struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {path, path, true},
        {path, in + "/link.ondrel", true},
        {path, in + "/hard.ondrel", true},
        {path, in + "/sub/../patch.ondrel", true},
        {path, in + "/./linked/../patch.ondrel", true},
        {path, "../patch.ondrel", true},
        {path, in + "/other.ondrel", false},
        {path, in + "/sub/patch.ondrel", false},
        {in + "/sub/missing.ondrel", in + "/linked/missing.ondrel", true},
        {in + "/sub/missing.ondrel", "missing.ondrel", true},
        {in + "/sub/missing.ondrel", in + "/missing.ondrel", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
    fs::current_path(workingFolder);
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
    EXPECT_EQ(error, "the links on the way loop"); // the caller names the path beside it
    EXPECT_TRUE(fs::is_symlink(folder / "a"));
    EXPECT_TRUE(fs::is_symlink(folder / "b"));
}

// Another user's link in a shared sticky folder such as /tmp may point a save at any file
// the saver can write, whether it names the file or a folder on the way to it: it is
// followed only where the kernel's own protection of such links (fs.protected_symlinks)
// would follow it, so a save fails the same with that protection off. Links of one's own,
// dangling ones too, are written through.
TEST_F(FileReplaceTest, FollowsAnotherUsersLinkOnlyWhereTheKernelWould)
{
    const bool root = geteuid() == 0;
    if (!root)
        std::cout << "Not run as root: only links of the user's own are tried." << std::endl;
    const uid_t ordinary = 65534, stranger = 4242;
    enum Folder { sharedSticky, linkOwnersSticky, plain };
    const char* const folderNames[] = {"shared sticky folder", "sticky folder of the link's owner", "plain folder"};
    int number = 0;
    for (const uid_t saver : root ? std::vector<uid_t>{0, ordinary} : std::vector<uid_t>{geteuid()})
        for (const uid_t linkOwner : {saver, stranger})
            for (const Folder kind : {sharedSticky, linkOwnersSticky, plain})
                for (const bool toTheFolder : {false, true})
                    for (const bool relative : {false, true})
                        for (const bool dangling : {false, true}) {
                            if (linkOwner != saver && !root)
                                continue;
                            const std::string name =
                                "saver " + std::to_string(saver) + ", " + (relative ? "relative " : "") +
                                "link of " + std::to_string(linkOwner) + " in a " + folderNames[kind] +
                                (toTheFolder ? ", to the file's private folder" : ", to the file") +
                                (dangling ? ", the file not there yet" : "");
                            // links/patch.ondrel -> mine/patch.ondrel, or links/private -> mine
                            // saved as links/private/patch.ondrel.
                            const fs::path place = folder / ("case" + std::to_string(++number));
                            const fs::path links = place / "links", mine = place / "mine";
                            fs::create_directories(links);
                            fs::create_directories(mine);
                            chmod(place.c_str(), 0755);
                            chmod(links.c_str(), kind == plain ? 0755 : 01777);
                            chmod(mine.c_str(), 0700);
                            const fs::path target = mine / "patch.ondrel";
                            const fs::path link = links / (toTheFolder ? "private" : "patch.ondrel");
                            const fs::path saved = toTheFolder ? link / "patch.ondrel" : link;
                            const fs::path pointed = toTheFolder ? mine : target;
                            const fs::path linkText = relative ? ".." / pointed.lexically_relative(place) : pointed;
                            if (!dangling)
                                WriteFile(target, oldText);
                            fs::create_symlink(linkText, link);
                            if (root) {
                                ASSERT_EQ(chown(mine.c_str(), saver, saver), 0);
                                ASSERT_EQ(lchown(target.c_str(), saver, saver), dangling ? -1 : 0);
                                ASSERT_EQ(chown(links.c_str(), kind == linkOwnersSticky ? linkOwner : 0, 0), 0);
                                ASSERT_EQ(lchown(link.c_str(), linkOwner, linkOwner), 0);
                            }
                            const bool follows = linkOwner == saver || kind != sharedSticky;
                            const Tree before = Snapshot(place);

                            bool done = false;
                            std::string error;
                            RunAs(saver, [&] { done = ReplaceFileContents(saved.string(), "new", 3, &error); });

                            EXPECT_EQ(done, follows) << name << ": " << error;
                            if (follows) {
                                EXPECT_EQ(ReadFile(target), "new") << name;
                                EXPECT_EQ(fs::read_symlink(link), linkText) << name;
                            } else {
                                EXPECT_EQ(Snapshot(place), before) << name;
                                EXPECT_EQ(error, "the link " + link.string() +
                                                     " belongs to another user in a shared folder")
                                    << name;
                            }
                        }
    if (!root)
        return;
    // A chain is followed only while each of its links may be: here the user's own link
    // leads to another user's link in a shared folder, as the file or as a folder on the
    // way to it, and links inside a link's target count as much as those in the path.
    const fs::path shared = folder / "chain";
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    const fs::path plantedFile = shared / "planted.ondrel", plantedFolder = shared / "planted";
    fs::create_symlink(file, plantedFile);
    fs::create_symlink(folder, plantedFolder);
    ASSERT_EQ(lchown(plantedFile.c_str(), stranger, stranger), 0);
    ASSERT_EQ(lchown(plantedFolder.c_str(), stranger, stranger), 0);
    struct Chain {
        fs::path own;       // the saver's link, made in the shared folder
        fs::path ownTarget; // what it holds
        fs::path saved;     // the path saved to
        fs::path refused;   // the link named in the refusal
    } chains[] = {
        {shared / "own.ondrel", plantedFile, shared / "own.ondrel", plantedFile},
        {shared / "own-file.ondrel", plantedFolder / "patch.ondrel", shared / "own-file.ondrel", plantedFolder},
        {shared / "own", "planted", shared / "own" / "patch.ondrel", plantedFolder},
    };
    for (const Chain& chain : chains) {
        fs::create_symlink(chain.ownTarget, chain.own);
        const Tree before = Snapshot(folder);
        std::string error;
        EXPECT_FALSE(ReplaceFileContents(chain.saved.string(), "new", 3, &error)) << chain.saved;
        EXPECT_EQ(Snapshot(folder), before) << chain.saved;
        EXPECT_EQ(error, "the link " + chain.refused.string() + " belongs to another user in a shared folder");
    }
}

// A save onto what is not a file of bytes (a FIFO, a device, a socket), named or reached
// through a link, is refused and leaves it in place: replacing it would break whatever
// reads or writes it.
TEST_F(FileReplaceTest, RefusesWhatIsNotARegularFileAndLeavesItInPlace)
{
    const bool root = geteuid() == 0;
    int number = 0;
    for (const uid_t saver : root ? std::vector<uid_t>{0, 65534} : std::vector<uid_t>{geteuid()})
        for (const std::string_view kind : {"fifo", "device", "socket", "link to a fifo"}) {
            const std::string name = std::string(kind) + ", saver " + std::to_string(saver);
            const fs::path place = folder / ("case" + std::to_string(++number));
            fs::create_directories(place);
            const fs::path special = place / "special.ondrel";
            if (kind == "fifo") {
                ASSERT_EQ(mkfifo(special.c_str(), 0666), 0) << name;
            } else if (kind == "device") {
                // A null device of the test's own: /dev/null itself is the machine's.
                if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                    std::cout << name << ": no device can be made here; not tried." << std::endl;
                    continue;
                }
            } else if (kind == "socket") {
                const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(listener, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                ASSERT_LT(special.string().size(), sizeof address.sun_path);
                std::strcpy(address.sun_path, special.c_str());
                ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << name;
                close(listener);
            } else {
                ASSERT_EQ(mkfifo((place / "fifo").c_str(), 0666), 0);
                fs::create_symlink("fifo", special);
            }
            if (root) {
                ASSERT_EQ(chown(place.c_str(), saver, saver), 0);
            }
            const Tree before = Snapshot(place);
            bool saved = true;
            std::string error;
            RunAs(saver, [&] { saved = ReplaceFileContents(special.string(), "new", 3, &error); });
            EXPECT_FALSE(saved) << name;
            EXPECT_EQ(error, "not a regular file") << name;
            EXPECT_EQ(Snapshot(place), before) << name;
        }
}

// The temporary and the rename need only the folder's write permission: a save goes over
// an existing file only where the saver could open that file for writing itself, as the
// kernel decides it (so the super-user still may), and a refused one leaves the file, its
// bytes and its owner as they were. The folder here lets anyone write and is not sticky.
TEST_F(FileReplaceTest, ReplacesOnlyAFileTheSaverMayWrite)
{
    const bool root = geteuid() == 0;
    if (!root)
        std::cout << "Not run as root: only files of the user's own are tried." << std::endl;
    const uid_t stranger = 4242;
    struct Case {
        const char* name;
        bool own;            // the saver's file, else the stranger's
        mode_t mode;         // 0 for no file yet
        bool throughLink;    // saved through the saver's link to the file
        const char* refusal; // for an ordinary saver, or null where it saves
    } cases[] = {
        {"its own writable file", true, 0644, false, nullptr},
        {"a new file", true, 0, false, nullptr},
        {"its own read-only file", true, 0444, false, "the file is read-only"},
        {"its own link to its own read-only file", true, 0444, true, "the file is read-only"},
        {"another user's file", false, 0644, false, "permission denied"},
        {"another user's read-only file", false, 0444, false, "the file is read-only"},
        {"another user's file its group may write", false, 0664, false, nullptr},
    };
    int number = 0;
    for (const uid_t saver : root ? std::vector<uid_t>{0, 65534} : std::vector<uid_t>{geteuid()})
        for (const Case& c : cases) {
            if (!c.own && !root)
                continue;
            const std::string name = std::string(c.name) + ", saver " + std::to_string(saver);
            const fs::path place = folder / ("case" + std::to_string(++number));
            fs::create_directories(place);
            chmod(place.c_str(), 0777);
            const fs::path target = place / "patch.ondrel";
            const fs::path saved = c.throughLink ? place / "link.ondrel" : target;
            if (c.mode != 0) {
                WriteFile(target, oldText);
                chmod(target.c_str(), c.mode);
            }
            if (c.throughLink)
                fs::create_symlink("patch.ondrel", saved);
            if (root) {
                const uid_t owner = c.own ? saver : stranger;
                // The group is the one the saver runs with: the tests change only the user.
                ASSERT_EQ(lchown(target.c_str(), owner, getegid()), c.mode != 0 ? 0 : -1) << name;
                if (c.throughLink) {
                    ASSERT_EQ(lchown(saved.c_str(), saver, getegid()), 0) << name;
                }
            }
            const bool refused = c.refusal && saver != 0;
            const Tree before = Snapshot(place);

            bool done = false;
            std::string error;
            RunAs(saver, [&] { done = ReplaceFileContents(saved.string(), "new", 3, &error); });

            EXPECT_EQ(done, !refused) << name << ": " << error;
            if (refused) {
                EXPECT_EQ(error, c.refusal) << name;
                EXPECT_EQ(Snapshot(place), before) << name;
            } else {
                EXPECT_EQ(ReadFile(target), "new") << name;
                EXPECT_TRUE(fs::is_symlink(saved) == c.throughLink) << name;
                struct stat info;
                ASSERT_EQ(stat(target.c_str(), &info), 0) << name;
                if (c.mode != 0) {
                    EXPECT_EQ(info.st_mode & 07777, c.mode) << name;
                }
            }
        }
}

// A replaced file stays its owner's and its group's: the super-user saving another user's
// file leaves it theirs, and so does an ordinary user saving one it may write.
TEST_F(FileReplaceTest, KeepsTheOwnerAndGroupOfAReplacedFile)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only the super-user can make files of other users.";
    }
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(chown(file.c_str(), 4242, 4243), 0);
    chmod(file.c_str(), 0664);
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(file.string(), "new", 3, &error)) << error;
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4243u);
    EXPECT_EQ(info.st_mode & 07777, 0664u);

    // One that anyone may write.
    chmod(file.c_str(), 0666);
    bool saved = false;
    RunAs(65534, [&] { saved = ReplaceFileContents(file.string(), "newer", 5, &error); });
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(ReadFile(file), "newer");
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4243u);
}

// A save leaves the file what it was: its owner, group, mode, access list, extended
// attributes and other names stay, its folder need not be writable, and whether the saver
// may write it is the kernel's answer to a direct write, access lists included, also where
// faccessat2 fails. Every case runs as the super-user and as an ordinary user (in the
// shared group), each with no filter and with faccessat2 refused or missing.
TEST_F(FileReplaceTest, TheSavedFileStaysWhatItWas)
{
    const bool root = geteuid() == 0;
    if (!root)
        std::cout << "Not run as root: only files and folders of the user's own are tried." << std::endl;
    enum Who { saverItself, superUser, stranger };
    struct Case {
        const char* name;
        Who owner;           // of the file
        gid_t group;         // of the file and its folder, 0 for the owner's own
        mode_t mode;         // of the file, 0 for a FIFO
        const char* access;  // the file's whole access list, or null
        bool attribute;      // the file has a user.* extended attribute
        bool secondName;     // the file has a hard link beside it
        Who folderOwner;     // of the file's folder
        mode_t folderMode;   //
        const char* refusal; // for the ordinary user, or null where it saves
        bool refusedToRoot;  // the super-user is refused too
    } cases[] = {
        {"an access list entry", saverItself, 0, 0640, "u::rw-,u:4242:rw-,g::r--,m::rw-,o::---", false, false,
         saverItself, 0755, nullptr, false},
        {"an extended attribute", saverItself, 0, 0644, nullptr, true, false, saverItself, 0755, nullptr, false},
        {"a second name", saverItself, 0, 0644, nullptr, false, true, saverItself, 0755, nullptr, false},
        {"root's file shared through its group", superUser, sharedGroup, 0664, nullptr, false, false, superUser, 0775,
         nullptr, false},
        {"its own file in root's folder", saverItself, 0, 0644, nullptr, false, false, superUser, 0755, nullptr, false},
        {"root's file in a sticky folder", superUser, 0, 0666, nullptr, true, false, superUser, 01777, nullptr,
         false},
        {"root's file an access list lets it write", superUser, 0, 0644, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--",
         false, false, superUser, 0777, nullptr, false},
        {"root's file an access list keeps it from writing", superUser, 0, 0666,
         "u::rw-,u:65534:r--,g::rw-,m::rw-,o::rw-", false, false, superUser, 0777, "permission denied", false},
        {"its own read-only file", saverItself, 0, 0444, nullptr, false, false, saverItself, 0755,
         "the file is read-only", false},
        {"another user's file", stranger, 0, 0644, nullptr, false, false, superUser, 0777, "permission denied", false},
        {"another user's file in root's folder", stranger, 0, 0644, nullptr, false, false, superUser, 0755,
         "permission denied", false},
        {"a FIFO", saverItself, 0, 0, nullptr, false, false, saverItself, 0755, "not a regular file", true},
    };
    const std::pair<int, const char*> filters[] = {
        {0, ""}, {EPERM, ", faccessat2 refused"}, {ENOSYS, ", faccessat2 missing"}};
    int number = 0;
    for (const uid_t saver : root ? std::vector<uid_t>{0, 65534} : std::vector<uid_t>{geteuid()})
        for (const auto& [faccessat2Answer, filterName] : filters)
            for (const Case& c : cases) {
                if (!root && (c.owner != saverItself || c.folderOwner != saverItself))
                    continue;
                const std::string name = std::string(c.name) + ", saver " + std::to_string(saver) + filterName;
                const auto id = [&](Who who) { return who == saverItself ? saver : who == superUser ? 0 : 4242; };
                const fs::path place = folder / ("case" + std::to_string(++number));
                const fs::path target = place / "patch.ondrel", second = place / "second.ondrel";
                fs::create_directories(place);
                if (c.mode == 0) {
                    ASSERT_EQ(mkfifo(target.c_str(), 0666), 0) << name;
                } else {
                    WriteFile(target, oldText);
                    ASSERT_EQ(chmod(target.c_str(), c.mode), 0) << name;
                }
                if (c.access) {
                    const acl_t access = acl_from_text(c.access);
                    ASSERT_NE(access, nullptr) << name;
                    const int set = acl_set_file(target.c_str(), ACL_TYPE_ACCESS, access);
                    acl_free(access);
                    if (set != 0) {
                        std::cout << name << ": no access lists here; not tried." << std::endl;
                        continue;
                    }
                }
                if (c.attribute && setxattr(target.c_str(), "user.origin", "kept", 4, 0) != 0) {
                    std::cout << name << ": no extended attributes here; not tried." << std::endl;
                    continue;
                }
                if (c.secondName)
                    fs::create_hard_link(target, second);
                if (root) {
                    const uid_t owner = id(c.owner), folderOwner = id(c.folderOwner);
                    ASSERT_EQ(chown(target.c_str(), owner, c.group ? c.group : owner), 0) << name;
                    ASSERT_EQ(chown(place.c_str(), folderOwner, c.group ? c.group : folderOwner), 0) << name;
                }
                ASSERT_EQ(chmod(place.c_str(), c.folderMode), 0) << name;
                const bool refused = c.refusal && (saver != 0 || c.refusedToRoot);
                Tree expected = Snapshot(place);
                if (!refused) {
                    std::get<3>(expected[target.string()]) = "new";
                    if (c.secondName)
                        std::get<3>(expected[second.string()]) = "new";
                }

                const Outcome outcome = SaveInChild(target, "new", saver, faccessat2Answer);

                EXPECT_EQ(outcome.saved, !refused) << name << ": " << outcome.error;
                EXPECT_EQ(outcome.error, refused ? c.refusal : "") << name;
                EXPECT_EQ(Snapshot(place), expected) << name;
            }
}

// Where the kernel's protection of hard links (fs.protected_hardlinks) is off, any user may
// plant in a shared sticky folder such as /tmp a second name of a file that is not theirs,
// on the same file system, such as the saver's own /etc/shadow. A save through a name in
// such a folder of a file with other names is refused, whoever owns the file, and leaves
// it and its names as they were: writing in place would write the file at every name,
// and a rename would part the names. Elsewhere such a file is written in place. Here the
// names are planted by the super-user, as the kernel allows it whatever the setting.
TEST_F(FileReplaceTest, AFileWithANameInASharedFolderIsNotWrittenThroughIt)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only the super-user can plant names of other users' files.";
    }
    const uid_t stranger = 4242;
    struct Case {
        const char* name;
        bool own;             // the saver's file, else the stranger's, which anyone may write
        mode_t folderMode;    // of the root-owned folder that holds the planted name
        bool refused;
    } cases[] = {
        {"its own file, named in a shared sticky folder", true, 01777, true},
        {"another user's file, named in a shared sticky folder", false, 01777, true},
        {"its own file, named in a folder anyone may write", true, 0777, false},
        {"its own file, named in a sticky folder only root writes", true, 01755, false},
    };
    int number = 0;
    for (const uid_t saver : {uid_t(0), uid_t(65534)})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + ", saver " + std::to_string(saver);
            // mine/patch.ondrel, the file, shared/patch.ondrel, the planted name, and
            // link.ondrel, a link to that name that anyone may follow.
            const fs::path place = folder / ("case" + std::to_string(++number));
            const fs::path mine = place / "mine", shared = place / "shared";
            const fs::path target = mine / "patch.ondrel", planted = shared / "patch.ondrel";
            const fs::path link = place / "link.ondrel";
            fs::create_directories(mine);
            fs::create_directories(shared);
            chmod(place.c_str(), 0755);
            WriteFile(target, oldText);
            fs::create_hard_link(target, planted);
            fs::create_symlink(planted, link);
            const uid_t owner = c.own ? saver : stranger;
            ASSERT_EQ(chown(target.c_str(), owner, owner), 0) << name;
            ASSERT_EQ(chmod(target.c_str(), c.own ? 0644 : 0666), 0) << name;
            ASSERT_EQ(chown(mine.c_str(), owner, owner), 0) << name;
            ASSERT_EQ(chmod(mine.c_str(), 0700), 0) << name;
            ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0) << name;
            Tree expected = Snapshot(place);
            if (!c.refused) {
                std::get<3>(expected[target.string()]) = "new";
                std::get<3>(expected[planted.string()]) = "new";
            }

            const Outcome outcome = SaveInChild(planted, "new", saver);
            const Outcome throughLink = SaveInChild(link, "new", saver);

            // The reason names the file only where it is not the one the save was asked of.
            EXPECT_EQ(outcome.saved, !c.refused) << name << ": " << outcome.error;
            EXPECT_EQ(outcome.error, c.refused ? "the file is in a shared folder and has other names" : "") << name;
            EXPECT_EQ(throughLink.saved, !c.refused) << name << ": " << throughLink.error;
            EXPECT_EQ(throughLink.error,
                      c.refused ? "the file it leads to, " + planted.string() + ", is in a shared folder and has other names"
                                : "")
                << name;
            EXPECT_EQ(Snapshot(place), expected) << name;
            EXPECT_TRUE(fs::equivalent(target, planted)) << name;
        }
}

// The temporary's name must fit wherever the file's own does, up to the longest name a
// folder takes; one byte more is refused for its length, with nothing left behind.
TEST_F(FileReplaceTest, NamesUpToTheLongestSaveAndALongerOneIsRefused)
{
    fs::remove(file);
    for (const size_t length : {249, 250, 254, 255}) {
        const fs::path named = folder / (std::string(length - 7, 'n') + ".ondrel");
        std::string error;
        EXPECT_TRUE(ReplaceFileContents(named.string(), "new", 3, &error)) << length << ": " << error;
        EXPECT_EQ(ReadFile(named), "new") << length;
        fs::remove(named);
    }
    // A name cut inside a character of several bytes still makes a temporary.
    std::string name = "n";
    while (name.size() + 2 <= 255)
        name += "\xc3\xa9";
    const fs::path accented = folder / name;
    ASSERT_EQ(name.size(), 255u);
    std::string error;
    EXPECT_TRUE(ReplaceFileContents(accented.string(), "new", 3, &error)) << error;
    fs::remove(accented);

    EXPECT_FALSE(ReplaceFileContents((folder / std::string(256, 'n')).string(), "new", 3, &error));
    EXPECT_EQ(error, "name too long");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FileReplaceTest, MissingFolderFailsAndCreatesNothing)
{
    std::string error;
    EXPECT_FALSE(ReplaceFileContents((folder / "nowhere" / "a.ondrel").string(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    ExpectOnlyTheDocument();
}

// Where a save writes the file in place (here its folder is not the saver's to write), a
// file too large for the disk or the saver's limit, or a first write that fails, leaves
// the file as it was, size included; one that fits may be longer than the old.
TEST_F(FileReplaceTest, AnInPlaceSaveThatDoesNotFitChangesNothing)
{
    const uid_t saver = geteuid() == 0 ? 65534 : geteuid();
    ASSERT_EQ(chown(file.c_str(), saver, saver), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const Tree before = Snapshot(folder);
    const Outcome tooLarge = SaveInChild(file, std::string(1 << 16, 'x'), saver, 0, 4096);
    EXPECT_FALSE(tooLarge.saved);
    EXPECT_EQ(tooLarge.error, "file too large");
    EXPECT_EQ(Snapshot(folder), before);

    const std::string longer(1000, 'y');
    bool saved = true;
    std::string error;
    RunAs(saver, [&] {
        writeFailure = EIO;
        saved = ReplaceFileContents(file.string(), longer.data(), longer.size(), &error);
        writeFailure = 0;
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "the disk cannot be read or written");
    EXPECT_EQ(Snapshot(folder), before);

    const Outcome fits = SaveInChild(file, longer, saver, 0, 4096);
    EXPECT_TRUE(fits.saved) << fits.error;
    EXPECT_EQ(ReadFile(file), longer);
    ExpectOnlyTheDocument();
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
    EXPECT_EQ(error, "file too large");
    EXPECT_EQ(ReadFile(file), oldText);
    ExpectOnlyTheDocument();
}

TEST_F(FileReplaceTest, KilledBeforeTheRenameLeavesTheOldFileWhole)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit's signal, left to its default, kills the saver in the middle
        // of writing the temporary; no core is dumped.
        prctl(PR_SET_DUMPABLE, 0);
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit small = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string text(1 << 20, 'y');
        ReplaceFileContents(file.string(), text.data(), text.size());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFile(file), oldText);
}

} // namespace
