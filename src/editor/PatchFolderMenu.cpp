#include "PatchFolderMenu.h"

#include <cstdlib>
#include <filesystem>

namespace {

// The canonical path, or empty when the folder cannot be resolved.
std::string CanonicalPath(const juce::File& folder)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? std::string() : path.string();
}

} // namespace

void AddPatchFolderToMenu(const juce::File& folder, juce::PopupMenu& menu, PatchFolderScan& scan)
{
    const std::string canonical = CanonicalPath(folder);
    if (canonical.empty() || !folder.isDirectory() || !scan.visited.insert(canonical).second)
        return;

    // Not recursive, so the framework's following of links does not apply here.
    for (const juce::File& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*")) {
        if (entry.isDirectory()) {
            juce::PopupMenu sub;
            const size_t listed = scan.visited.size();
            AddPatchFolderToMenu(entry, sub, scan);
            if (scan.visited.size() > listed) // skipped when it was listed already
                menu.addSubMenu(entry.getFileName(), sub, true);
        } else if (entry.getFileExtension() == ".ondrel") {
            const int id = scan.TakeId();
            scan.files[id] = entry;
            menu.addItem(id, entry.getFileNameWithoutExtension(), true);
        }
    }
}

std::vector<juce::File> CommonDataFolders()
{
    const char* variable = std::getenv("XDG_DATA_DIRS");
    juce::String list = variable && *variable ? juce::String::fromUTF8(variable) : "/usr/local/share:/usr/share";
    std::vector<juce::File> folders;
    for (const juce::String& path : juce::StringArray::fromTokens(list, ":", ""))
        if (juce::File::isAbsolutePath(path))
            folders.emplace_back(path);
    return folders;
}

juce::File ProgramFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

std::vector<juce::File> ModuleFolders()
{
    std::vector<juce::File> folders{
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Ondrel")};
    for (const juce::File& common : CommonDataFolders())
        folders.push_back(common.getChildFile("Ondrel").getChildFile("modules"));
    folders.push_back(ProgramFolder().getChildFile("modules"));
    return folders;
}
