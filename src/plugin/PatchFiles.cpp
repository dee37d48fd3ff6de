#include "plugin/PatchFiles.h"

#include "ondrel/OndrelEditor.h"
#include "util/FileReplace.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

bool ImportPatchFile(OndrelEditor& editor, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || bytes.empty())
        return false;
    return editor.Load(bytes.data(), bytes.size());
}

bool ExportPatchFile(OndrelEditor& editor, const std::string& path)
{
    const std::optional<std::vector<char>> document = editor.Save();
    return document && ReplaceFileContents(path, document->data(), document->size());
}
