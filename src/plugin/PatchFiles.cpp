#include "plugin/PatchFiles.h"

#include "ondrel/OndrelEditor.h"
#include "util/FileReplace.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

bool ImportPatchFile(OndrelEditor& editor, const std::string& path)
{
    // A folder, a missing file or a read error gives no bytes, as does an empty file.
    juce::MemoryBlock bytes;
    if (!juce::File(juce::String::fromUTF8(path.c_str())).loadFileAsData(bytes) || bytes.isEmpty())
        return false;
    return editor.Load(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

bool ExportPatchFile(OndrelEditor& editor, const std::string& path)
{
    const std::optional<std::vector<char>> document = editor.Save();
    return document && ReplaceFileContents(path, document->data(), document->size());
}
