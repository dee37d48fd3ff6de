#include "util/FileReplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// The file a write to `path` should replace: the target of a symbolic link, so
// the link survives the save.
std::string ResolvedTarget(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return path;
    return resolved;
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

mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string WriteTemporaryBeside(const std::string& path, const char* bytes, size_t count, std::string* error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        SetError(error, "cannot create a file beside " + path);
        return {};
    }
    // mkstemp makes the file private; the document gets the old file's permissions,
    // or the ones a new file would have.
    struct stat old;
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    bool ok = fchmod(fd, mode) == 0 || errno == EPERM;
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
    const std::string target = ResolvedTarget(path);
    const std::string temporary = WriteTemporaryBeside(target, bytes, count, error);
    return !temporary.empty() && CommitTemporary(temporary, target, error);
}
