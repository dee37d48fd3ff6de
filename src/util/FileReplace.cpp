#include "util/FileReplace.h"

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

void SetError(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to `path` should replace: the end of its chain of symbolic links, so
// the links survive the save, even when that file does not exist yet. Empty, with the
// error set, for a chain that loops or cannot be read.
std::string ResolvedTarget(const std::string& path, std::string* error)
{
    std::string target = path;
    for (int links = 0; links < 40; ++links) { // the kernel's own limit
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || size_t(length) == sizeof link) {
            if (length >= 0)
                errno = ENAMETOOLONG;
            SetError(error, "cannot read the link " + target);
            return {};
        }
        const std::string next(link, size_t(length));
        target = !next.empty() && next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    errno = ELOOP;
    SetError(error, "cannot follow the links at " + path);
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

// Like mkstemp, but with the permissions of any new file (0666 less the umask): the umask
// can only be read by changing it, for every thread of the process at once.
int CreateTemporary(const std::string& path, std::string& temporary)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
            // A guessable name is still safe: O_EXCL never opens a file that is there.
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            bits = uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 32) ^ uint64_t(attempt);
        }
        temporary = path + ".";
        for (int i = 0; i < 6; ++i, bits /= sizeof letters - 1)
            temporary += letters[bits % (sizeof letters - 1)];
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::string WriteTemporaryBeside(const std::string& path, const char* bytes, size_t count, std::string* error)
{
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        SetError(error, "cannot create a file beside " + path);
        return {};
    }
    // A new document keeps the permissions it was created with; a replaced one keeps its own.
    struct stat old;
    bool ok = stat(path.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0 || errno == EPERM;
    if (!ok)
        SetError(error, "cannot set the permissions of " + temporary);
    if (ok && !(ok = WriteAll(fd, bytes, count)))
        SetError(error, "cannot write " + temporary);
    if (ok && !(ok = fsync(fd) == 0))
        SetError(error, "cannot flush " + temporary);
    if (close(fd) != 0 && ok) {
        ok = false;
        SetError(error, "cannot close " + temporary);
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
        SetError(error, "cannot rename " + temporary + " to " + path);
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
    const std::string temporary = WriteTemporaryBeside(target, bytes, count, error);
    return !temporary.empty() && CommitTemporary(temporary, target, error);
}
