#include "util/FileReplace.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/libattr.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

void SetError(std::string* error)
{
    if (error)
        *error = FileErrorReason(errno);
}

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~FileDescriptor()
    {
        if (_fd >= 0)
            close(_fd);
    }
    int Get() const { return _fd; }
    bool IsOpen() const { return _fd >= 0; }
    // Closes it now: false, with errno set, where the close fails.
    bool Close() { return close(std::exchange(_fd, -1)) == 0; }

private:
    int _fd;
};

// A sticky folder that anyone may write, such as /tmp: any user may have put a name there.
bool IsShared(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

// Whether the kernel, with fs.protected_symlinks on, lets this user follow the link:
// another user's link in a shared sticky folder such as /tmp could aim a save at any
// file or folder the saver may write.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    return link.st_uid == geteuid() || !IsShared(folder) || folder.st_uid == link.st_uid;
}

// Adds the names of a path to `pending`, the next one last. A trailing slash asks for a
// folder, so it becomes a last ".", which only a folder has.
void PushNames(const std::string& path, std::vector<std::string>& pending)
{
    std::vector<std::string> names;
    for (size_t start = 0; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/')
        names.push_back(".");
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

// Where a save lands: the folder, held open so that nothing renamed or linked in after
// the walk can move the save elsewhere, and the file's name in it.
struct Destination {
    FileDescriptor folder;
    std::string name;
    bool exists = false;
    struct stat info = {}; // of the file there, when it exists
    std::string where;     // the folder's path as walked, for messages
};

// Walks `path` one name at a time from a folder held open to the next, as the kernel
// does, and follows each symbolic link on the way, in the folders as well as at the end,
// so the links survive the save; the file at the end may not exist yet. False, with the
// error set, for a path that cannot be walked, links that loop, or a link that may not
// be followed.
bool FindDestination(const std::string& path, Destination& destination, std::string* error)
{
    std::vector<std::string> pending;
    PushNames(path, pending);
    const bool absolute = !path.empty() && path[0] == '/';
    FileDescriptor folder(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string where = absolute ? "/" : ""; // the folder's path as walked, for messages
    if (!folder.IsOpen()) {
        SetError(error);
        return false;
    }
    for (int links = 0; !pending.empty();) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        FileDescriptor entry(openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (!entry.IsOpen() || fstat(entry.Get(), &info) != 0) {
            if (errno != ENOENT || !pending.empty()) {
                SetError(error);
                return false;
            }
            destination = {std::move(folder), name, false, {}, std::move(where)};
            return true;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > 40) { // the kernel's own limit
                if (error)
                    *error = "the links on the way loop";
                return false;
            }
            struct stat parent;
            if (fstat(folder.Get(), &parent) != 0) {
                SetError(error);
                return false;
            }
            if (!MayFollow(info, parent)) {
                if (error)
                    *error = "the link " + where + name + " belongs to another user in a shared folder";
                return false;
            }
            char text[PATH_MAX];
            const ssize_t length = readlinkat(entry.Get(), "", text, sizeof text);
            if (length <= 0 || size_t(length) == sizeof text) {
                if (length >= 0)
                    errno = length == 0 ? ENOENT : ENAMETOOLONG;
                SetError(error);
                return false;
            }
            // A relative target goes on from the link's own folder.
            if (text[0] == '/') {
                folder = FileDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where.assign(1, '/');
                if (!folder.IsOpen()) {
                    SetError(error);
                    return false;
                }
            }
            PushNames(std::string(text, size_t(length)), pending);
        } else if (pending.empty()) {
            destination = {std::move(folder), name, true, info, std::move(where)};
            return true;
        } else if (S_ISDIR(info.st_mode)) {
            folder = std::move(entry);
            where += name + "/";
        } else {
            errno = ENOTDIR;
            SetError(error);
            return false;
        }
    }
    errno = ENOENT; // an empty path
    SetError(error);
    return false;
}

bool WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

// The start of a temporary's name beside `name` in `folder`: the file's own name,
// shortened where needed so that the temporary fits wherever the name itself fits.
std::string TemporaryStem(int folder, const std::string& name, size_t suffix)
{
    long longest = fpathconf(folder, _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    size_t keep = std::min(name.size(), size_t(std::max(1L, longest - long(suffix))));
    // Never cut a character of several bytes in two.
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep);
}

// A new file beside the one saved, in the same folder so that the rename stays on one
// file system.
struct Temporary {
    FileDescriptor fd;
    std::string name;
};

// Like mkstemp, but with the permissions of any new file (0666 less the umask): the umask
// can only be read by changing it, for every thread of the process at once. False, with
// errno set, where the folder takes no new file.
bool CreateTemporary(int folder, const std::string& name, Temporary& temporary)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr int randomLetters = 6;
    const std::string stem = TemporaryStem(folder, name, 1 + randomLetters);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
            // A guessable name is still safe: O_EXCL never opens a file that is there.
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            bits = uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 32) ^ uint64_t(attempt);
        }
        temporary.name = stem + ".";
        for (int i = 0; i < randomLetters; ++i, bits /= sizeof letters - 1)
            temporary.name += letters[bits % (sizeof letters - 1)];
        temporary.fd =
            FileDescriptor(openat(folder, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (temporary.fd.IsOpen() || errno != EEXIST)
            return temporary.fd.IsOpen();
    }
    return false;
}

// An existing file that a save replaces: open for writing, as the kernel allowed a direct
// write, and as it was then.
struct OldFile {
    FileDescriptor fd;
    struct stat info = {};
};

// Makes the new file `fd` what the old one is: owner and group (first, as changing them
// clears the set-id bits), access list, extended attributes and mode. False where any of
// it may not be set, such as another user's ownership for anyone but the super-user.
bool MakeLike(int fd, const std::string& name, const OldFile& old, const std::string& oldName)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    if ((info.st_uid != old.info.st_uid || info.st_gid != old.info.st_gid) &&
        fchown(fd, old.info.st_uid, old.info.st_gid) != 0)
        return false;
    // The access list sets the permission bits as well; the mode adds the set-id and sticky bits.
    if (perm_copy_fd(oldName.c_str(), old.fd.Get(), name.c_str(), fd, nullptr) != 0 ||
        attr_copy_fd(oldName.c_str(), old.fd.Get(), name.c_str(), fd, nullptr, nullptr) != 0 ||
        fchmod(fd, old.info.st_mode & 07777) != 0 || fstat(fd, &info) != 0)
        return false;
    // The kernel drops a set-group-id bit that the saver may not set, without an error.
    return info.st_uid == old.info.st_uid && info.st_gid == old.info.st_gid &&
           (info.st_mode & 07777) == (old.info.st_mode & 07777);
}

// How an existing file is saved, and why: the one place that decides it.
enum class SaveWay {
    // A new file, made what the old one is, is renamed over it: a save cut short leaves
    // the old file whole.
    byRename,
    // Written in place: a rename would leave the file's other names with the old bytes.
    inPlaceForItsOtherNames,
    // Written in place: the folder takes no new file. It may not be the saver's to write
    // while the file is.
    inPlaceForNoNewFile,
    // Written in place: a new file cannot take the old one's owner, group, mode, access
    // list or extended attributes.
    inPlaceForANewFileUnlikeIt,
    // Refused: the file has other names, and this one is in a shared sticky folder. Where
    // the kernel's protection of hard links is off, any user may have planted it there as
    // a second name of a file elsewhere: writing in place would write that file, and a
    // rename would part the names.
    refusedForOtherNamesInASharedFolder,
};

// Chooses how the existing file `old`, at `destination`, is saved. For a rename, the new
// file is created and made what the old one is.
SaveWay ChooseSave(const Destination& destination, const OldFile& old, Temporary& temporary)
{
    const int folder = destination.folder.Get();
    if (old.info.st_nlink > 1) {
        struct stat folderInfo;
        const bool shared = fstat(folder, &folderInfo) != 0 || IsShared(folderInfo);
        return shared ? SaveWay::refusedForOtherNamesInASharedFolder : SaveWay::inPlaceForItsOtherNames;
    }
    if (!CreateTemporary(folder, destination.name, temporary))
        return SaveWay::inPlaceForNoNewFile;
    if (!MakeLike(temporary.fd.Get(), temporary.name, old, destination.name)) {
        temporary.fd = FileDescriptor();
        unlinkat(folder, temporary.name.c_str(), 0);
        return SaveWay::inPlaceForANewFileUnlikeIt;
    }
    return SaveWay::byRename;
}

// Writes the bytes over the old file's own, where a new file could not be what it is. The
// new size is reserved first, so that a full disk fails before a byte changes; then the
// file is cut to the new length and flushed.
bool WriteInPlace(const OldFile& old, const char* bytes, size_t count, std::string* error)
{
    const int fd = old.fd.Get();
    int reserved;
    do
        reserved = count > 0 ? fallocate(fd, 0, 0, off_t(count)) : 0;
    while (reserved != 0 && errno == EINTR);
    // Some file systems cannot reserve: they are written without.
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        SetError(error);
        return false;
    }
    if (!WriteAll(fd, bytes, count)) {
        SetError(error);
        // Before the first byte, the reservation's growth is the only change: undo it.
        if (lseek(fd, 0, SEEK_CUR) == 0) {
            const bool restored = ftruncate(fd, old.info.st_size) == 0;
            static_cast<void>(restored);
        }
        return false;
    }
    if (ftruncate(fd, off_t(count)) != 0 || fsync(fd) != 0) {
        SetError(error);
        return false;
    }
    return true;
}

// Writes the bytes to the temporary, flushes it to disk and renames it over the file
// `name` in `folder`, then flushes the folder. On failure the temporary is removed and the
// file is untouched.
bool ReplaceByRename(int folder, Temporary& temporary, const std::string& name, const char* bytes, size_t count,
                     std::string* error)
{
    const int fd = temporary.fd.Get();
    // The close reports what the file system could not write back.
    if (!WriteAll(fd, bytes, count) || fsync(fd) != 0 || !temporary.fd.Close() ||
        renameat(folder, temporary.name.c_str(), folder, name.c_str()) != 0) {
        SetError(error);
        temporary.fd = FileDescriptor();
        unlinkat(folder, temporary.name.c_str(), 0);
        return false;
    }
    // The rename itself reaches the disk only with the folder's entry.
    const FileDescriptor entries(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.IsOpen())
        fsync(entries.Get());
    return true;
}

// Contents are hashed in blocks of this size, the last one shorter, so that a file read
// block by block and the same bytes in memory hash alike.
constexpr size_t hashBlock = size_t(1) << 16;

uint64_t AddBlockToHash(uint64_t hash, const char* bytes, size_t count)
{
    const uint64_t block = std::hash<std::string_view>()(std::string_view(bytes, count));
    return hash ^ (block + 0x9e3779b97f4a7c15 + (hash << 6) + (hash >> 2));
}

// Reads until the block is full or the file ends: the bytes read, or -1 with errno set.
ssize_t ReadBlock(int fd, char* block, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = read(fd, block + filled, count - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += size_t(got);
    }
    return ssize_t(filled);
}

// The path with its folders resolved, for a file that may not be there.
std::string ResolvedPath(const std::string& path)
{
    const auto resolve = [](const std::string& from, std::string& to) {
        char* resolved = realpath(from.c_str(), nullptr);
        if (resolved)
            to = resolved;
        std::free(resolved);
        return resolved != nullptr;
    };
    std::string resolved;
    if (resolve(path, resolved))
        return resolved;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!resolve(folder, resolved))
        return path;
    return (resolved == "/" ? resolved : resolved + "/") + path.substr(slash + 1);
}

} // namespace

std::string FileErrorReason(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "no such file or folder";
    case EISDIR:
        return "it is a folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case ENAMETOOLONG:
        return "name too long";
    case ENOSPC:
    case EDQUOT:
        return "no space left";
    case EROFS:
        return "the disk is read-only";
    case EFBIG:
        return "file too large";
    case EIO:
        return "the disk cannot be read or written";
    default:
        std::string text = std::strerror(code);
        if (!text.empty())
            text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
}

bool ReadFileContents(const std::string& path, std::vector<char>& bytes, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error);
        return false;
    }
    bytes.clear();
    char block[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetError(error);
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), block, block + got);
    }
    close(fd);
    return true;
}

bool ReplaceFileContents(const std::string& path, const char* bytes, size_t count, std::string* error)
{
    Destination destination;
    if (!FindDestination(path, destination, error))
        return false;
    if (destination.exists && S_ISDIR(destination.info.st_mode)) {
        errno = EISDIR;
        SetError(error);
        return false;
    }
    // A FIFO, a device or a socket is not a document: replacing it would break what uses it.
    if (destination.exists && !S_ISREG(destination.info.st_mode)) {
        if (error)
            *error = "not a regular file";
        return false;
    }
    const int folder = destination.folder.Get();
    if (!destination.exists) {
        // A new document keeps the permissions it was created with.
        Temporary temporary;
        if (!CreateTemporary(folder, destination.name, temporary)) {
            SetError(error);
            return false;
        }
        return ReplaceByRename(folder, temporary, destination.name, bytes, count, error);
    }
    // The temporary and the rename need only the folder's write permission: open the file
    // as a direct write would, so that a read-only file or another user's stays theirs.
    OldFile old{FileDescriptor(openat(folder, destination.name.c_str(),
                                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))};
    if (!old.fd.IsOpen()) {
        const bool readOnly = errno == EACCES && (destination.info.st_mode & 0222) == 0;
        if (error)
            *error = readOnly ? "the file is read-only" : FileErrorReason(errno);
        return false;
    }
    if (fstat(old.fd.Get(), &old.info) != 0) {
        SetError(error);
        return false;
    }
    if (!S_ISREG(old.info.st_mode)) { // changed since the walk
        if (error)
            *error = "not a regular file";
        return false;
    }
    Temporary temporary;
    switch (ChooseSave(destination, old, temporary)) {
    case SaveWay::byRename:
        return ReplaceByRename(folder, temporary, destination.name, bytes, count, error);
    case SaveWay::inPlaceForItsOtherNames:
    case SaveWay::inPlaceForNoNewFile:
    case SaveWay::inPlaceForANewFileUnlikeIt:
        return WriteInPlace(old, bytes, count, error);
    case SaveWay::refusedForOtherNamesInASharedFolder:
        if (error) {
            // The caller names the path it saved to; a link on the way led elsewhere.
            const std::string reached = destination.where + destination.name;
            *error = (reached == path ? "the file" : "the file it leads to, " + reached + ",") +
                     " is in a shared folder and has other names";
        }
        return false;
    }
    return false;
}

FileContents ContentsOf(const char* bytes, size_t count)
{
    FileContents contents{count, 0};
    for (size_t at = 0; at < count; at += hashBlock)
        contents.hash = AddBlockToHash(contents.hash, bytes + at, std::min(hashBlock, count - at));
    return contents;
}

bool FileHolds(const std::string& path, const FileContents& contents)
{
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        uint64_t(info.st_size) != contents.size)
        return false;
    std::vector<char> block(hashBlock);
    FileContents read;
    for (;;) {
        const ssize_t filled = ReadBlock(fd.Get(), block.data(), block.size());
        if (filled < 0)
            return false;
        if (filled == 0)
            break;
        read.size += uint64_t(filled);
        // Grown since the size was asked.
        if (read.size > contents.size)
            return false;
        read.hash = AddBlockToHash(read.hash, block.data(), size_t(filled));
        if (size_t(filled) < block.size())
            break;
    }
    return read == contents;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return ResolvedPath(a) == ResolvedPath(b);
}
