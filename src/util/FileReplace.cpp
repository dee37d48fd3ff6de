#include "util/FileReplace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(std::string* error)
{
    if (error)
        *error = FileErrorReason(errno);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel, with fs.protected_symlinks on, lets this user follow the link:
// another user's link in a shared sticky folder such as /tmp could aim a save at any
// file the saver may write.
bool MayFollow(const struct stat& link, const std::string& folder)
{
    if (link.st_uid == geteuid())
        return true;
    struct stat parent;
    if (stat(folder.c_str(), &parent) != 0)
        return false;
    const bool shared = (parent.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || parent.st_uid == link.st_uid;
}

// The file a write to `path` should replace: the end of its chain of symbolic links, so
// the links survive the save, even when that file does not exist yet. Empty, with the
// error set, for a chain that loops, cannot be read or may not be followed.
std::string ResolvedTarget(const std::string& path, std::string* error)
{
    std::string target = path;
    for (int links = 0; links < 40; ++links) { // the kernel's own limit
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        if (!MayFollow(info, FolderOf(target))) {
            if (error)
                *error = "the link " + target + " belongs to another user in a shared folder";
            return {};
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || size_t(length) == sizeof link) {
            if (length >= 0)
                errno = ENAMETOOLONG;
            SetError(error);
            return {};
        }
        const std::string next(link, size_t(length));
        target = !next.empty() && next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    if (error)
        *error = "the links at " + path + " loop";
    return {};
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

// The start of a temporary's name beside `path`: the file's own name, shortened where
// needed so that the temporary fits wherever the name itself fits.
std::string TemporaryStem(const std::string& path, size_t suffix)
{
    const size_t start = path.rfind('/') + 1; // 0 without a slash
    long longest = pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    size_t keep = std::min(path.size() - start, size_t(std::max(1L, longest - long(suffix))));
    // Never cut a character of several bytes in two.
    while (keep > 1 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80)
        --keep;
    return path.substr(0, start + keep);
}

// Like mkstemp, but with the permissions of any new file (0666 less the umask): the umask
// can only be read by changing it, for every thread of the process at once.
int CreateTemporary(const std::string& path, std::string& temporary)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr int randomLetters = 6;
    const std::string stem = TemporaryStem(path, 1 + randomLetters);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
            // A guessable name is still safe: O_EXCL never opens a file that is there.
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            bits = uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 32) ^ uint64_t(attempt);
        }
        temporary = stem + ".";
        for (int i = 0; i < randomLetters; ++i, bits /= sizeof letters - 1)
            temporary += letters[bits % (sizeof letters - 1)];
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A replaced file stays its owner's and its group's where the saver may set them: only
// the super-user gives a file away, an owner may still choose any group it belongs to.
// Ownership goes first, since changing it clears the set-id bits.
void KeepOwnership(int fd, const struct stat& old)
{
    const bool kept = fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, uid_t(-1), old.st_gid) == 0;
    static_cast<void>(kept); // what may not be set stays the saver's, as in any new file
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

std::string WriteTemporaryBeside(const std::string& path, const char* bytes, size_t count, std::string* error)
{
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        SetError(error);
        return {};
    }
    // A new document keeps the permissions it was created with; a replaced one keeps its own.
    struct stat old;
    const bool replacing = stat(path.c_str(), &old) == 0;
    if (replacing)
        KeepOwnership(fd, old);
    bool ok = !replacing || fchmod(fd, old.st_mode & 07777) == 0 || errno == EPERM;
    if (!ok)
        SetError(error);
    if (ok && !(ok = WriteAll(fd, bytes, count)))
        SetError(error);
    if (ok && !(ok = fsync(fd) == 0))
        SetError(error);
    if (close(fd) != 0 && ok) {
        ok = false;
        SetError(error);
    }
    if (!ok) {
        unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

bool CommitTemporary(const std::string& temporary, const std::string& path, std::string* error)
{
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        SetError(error);
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder's entry.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, const char* bytes, size_t count, std::string* error)
{
    const std::string target = ResolvedTarget(path, error);
    if (target.empty())
        return false;
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        SetError(error);
        return false;
    }
    const std::string temporary = WriteTemporaryBeside(target, bytes, count, error);
    return !temporary.empty() && CommitTemporary(temporary, target, error);
}
