#pragma once

// Replacing a file's whole contents so that a failed or interrupted write never
// leaves it truncated or missing: the new bytes go to a temporary file in the same
// folder, every write is checked, the data is flushed to disk, and only then is the
// temporary renamed over the old file. Where the temporary cannot be what the old file
// was, the file is written in place instead. Used by every shell that saves documents.
// Failures come with their reason in plain words, for the user; a reason names no
// path the caller gave, which the caller shows beside it. Also: whether a file still
// holds what a document last read or wrote, and whether two paths name one file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why a file operation failed, as the user is told it ("permission denied").
std::string FileErrorReason(int code);

// Reads the whole file. False, with the reason in `error`, when it cannot be read.
bool ReadFileContents(const std::string& path, std::vector<char>& bytes, std::string* error = nullptr);

// Writes the bytes to a temporary beside the file and renames it over the file. False,
// with `path` untouched, when anything failed. Symbolic links on the way are written
// through, not replaced: the file at the end of the chain is replaced, or created when
// the last link dangles. Links that loop fail, as does any link in the path or in a
// link's target that the kernel would not follow from a shared sticky folder (another
// user's link in /tmp), whether it names the file or a folder on the way. A folder,
// FIFO, device or socket at the end is refused and left in place, and so is a file that
// the saver could not open for writing itself, as the kernel decides it for a direct
// write (the super-user may write any): "the file is read-only" where its write bits are
// off. An existing file stays what it was: the temporary replaces it only where it can
// take its owner, group, mode, access list and extended attributes, the file has no
// other name and the folder lets the saver create it. Otherwise the file is written in
// place, its new size reserved first so that a full disk fails before a byte changes
// where the file system can reserve; an error or a crash in the middle of that write can
// leave it part old, part new. A file with other names is refused, though, where the name
// saved to is in a shared sticky folder: where the kernel's fs.protected_hardlinks is off,
// any user may have planted that name there for a file elsewhere. A new file gets the
// permissions of any new file (0666 less the umask).
bool ReplaceFileContents(const std::string& path, const char* bytes, size_t count, std::string* error = nullptr);

// What a file held when a document last read or wrote it: enough to tell later whether
// anyone has written other bytes there since.
struct FileContents {
    uint64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const FileContents&) const = default;
};

FileContents ContentsOf(const char* bytes, size_t count);

// Whether the path names a regular file that holds exactly those contents. Reads no
// further than a block past their size, and waits on no FIFO.
bool FileHolds(const std::string& path, const FileContents& contents);

// Whether the two paths name the same file: the same device and inode where both are
// there, whatever the spelling (a symbolic or hard link, "." and ".."); otherwise the same
// path once the folders on the way are resolved.
bool SameFile(const std::string& a, const std::string& b);
