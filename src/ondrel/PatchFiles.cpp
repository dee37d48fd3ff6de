#include "ondrel/PatchFiles.h"

#include "ondrel/OndrelEditor.h"
#include "util/FileReplace.h"

#include <optional>
#include <vector>

namespace {

bool Fail(std::string* failure, const char* what, const std::string& reason, const std::string& path)
{
    if (failure)
        *failure = std::string(what) + ": " + reason + " (" + path + ").";
    return false;
}

} // namespace

bool LoadPatchFile(OndrelEditor& editor, const std::string& path, std::string* failure)
{
    std::vector<char> bytes;
    std::string reason;
    if (!ReadFileContents(path, bytes, &reason))
        return Fail(failure, "Couldn't load file", reason, path);
    if (!editor.Load(bytes.data(), bytes.size()))
        return Fail(failure, "Couldn't load file", "not a patch document", path);
    return true;
}

bool InsertPatchFile(OndrelEditor& editor, const std::string& path, Vec2 point, LoadOmissions* leftOut,
                     std::string* failure)
{
    std::vector<char> bytes;
    std::string reason;
    if (!ReadFileContents(path, bytes, &reason))
        return Fail(failure, "Couldn't load file", reason, path);
    if (!editor.InsertPatchAt(bytes.data(), bytes.size(), point, leftOut))
        return Fail(failure, "Couldn't load file", "not a patch document", path);
    return true;
}

bool SavePatchFile(OndrelEditor& editor, const std::string& path, std::string* failure)
{
    const std::optional<std::vector<char>> document = editor.Save();
    if (!document)
        return Fail(failure, "Couldn't save file", "the patch cannot be written as a document", path);
    std::string reason;
    if (!ReplaceFileContents(path, document->data(), document->size(), &reason))
        return Fail(failure, "Couldn't save file", reason, path);
    return true;
}
