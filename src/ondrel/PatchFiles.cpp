/*
 * Wraps file reading and writing around the editor's load, insert and save, and turns each failure
 * into the text the user sees. Each entry point first refuses a path whose name is not UTF-8, then
 * reads or builds the bytes, and only then touches the document or the file. The Fail helpers fill
 * the optional failure text and return false, so each step can end the call in one line.
 */
#include "ondrel/PatchFiles.h"

#include "ondrel/OndrelEditor.h"
#include "util/FileReplace.h"

#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

// How a failure's text ends: with the file's path.
std::string NamingThePath(const std::string& path)
{
    return " (" + path + ").";
}

// Example: what "Couldn't load file", reason "no such file" and path /p/a.ond give "Couldn't load
// file: no such file (/p/a.ond)."
bool Fail(std::string* failure, const char* what, const std::string& reason, const std::string& path)
{
    if (failure)
        *failure = std::string(what) + ": " + reason + NamingThePath(path);
    return false;
}

bool Fail(std::string* failure, const std::string& text)
{
    if (failure)
        *failure = text;
    return false;
}

} // namespace

bool IsNameNotUtf8(const std::string& path)
{
    struct stat status;
    // Both tests are needed, because a real file may hold that sequence in its name, and then
    // lstat finds it.
    return path.find("\xEF\xBF\xBD") != std::string::npos && lstat(path.c_str(), &status) != 0;
}

std::string NameNotUtf8Text(const std::string& path)
{
    return "The name of \"" + path +
           "\" is not valid UTF-8 (\xef\xbf\xbd stands for what is not), so Ondrel cannot open or save that file. "
           "Rename it and open it again.";
}

std::string FailureWithoutThePath(const std::string& failure, const std::string& path)
{
    const std::string named = NamingThePath(path);
    // Only a text that ends in exactly this path's suffix is cut. The refusal for a non-UTF-8 name
    // quotes the path mid-sentence, so it comes back whole.
    if (failure.size() < named.size() || failure.compare(failure.size() - named.size(), named.size(), named) != 0)
        return failure;
    return failure.substr(0, failure.size() - named.size()) + ".";
}

bool LoadPatchFile(OndrelEditor& editor, const std::string& path, std::string* failure, FileContents* read)
{
    if (IsNameNotUtf8(path))
        return Fail(failure, NameNotUtf8Text(path));
    std::vector<char> bytes;
    std::string reason;
    if (!ReadFileContents(path, bytes, &reason))
        return Fail(failure, "Couldn't load file", reason, path);
    if (!editor.Load(bytes.data(), bytes.size()))
        return Fail(failure, "Couldn't load file", "not a patch document", path);
    // Filled only after the editor has accepted the bytes, so a failed load leaves it as it was.
    if (read)
        *read = ContentsOf(bytes.data(), bytes.size());
    return true;
}

bool InsertPatchFile(OndrelEditor& editor, const std::string& path, Vec2 point, LoadOmissions* leftOut,
                     std::string* failure)
{
    if (IsNameNotUtf8(path))
        return Fail(failure, NameNotUtf8Text(path));
    std::vector<char> bytes;
    std::string reason;
    if (!ReadFileContents(path, bytes, &reason))
        return Fail(failure, "Couldn't load file", reason, path);
    if (!editor.InsertPatchAt(bytes.data(), bytes.size(), point, leftOut))
        return Fail(failure, "Couldn't load file", "not a patch document", path);
    return true;
}

bool SavePatchFile(OndrelEditor& editor, const std::string& path, std::string* failure, FileContents* written)
{
    // A name chosen from a listing would save beside the file it shows, not over it.
    if (IsNameNotUtf8(path))
        return Fail(failure, NameNotUtf8Text(path));
    const std::optional<std::vector<char>> document = editor.Save();
    // Asked before the file is touched, so a document that cannot be written leaves the old file
    // in place.
    if (!document)
        return Fail(failure, "Couldn't save file", "the patch cannot be written as a document", path);
    std::string reason;
    if (!ReplaceFileContents(path, document->data(), document->size(), &reason))
        return Fail(failure, "Couldn't save file", reason, path);
    if (written)
        *written = ContentsOf(document->data(), document->size());
    return true;
}
