#include "app/ExampleMenu.h"

#include <cstdlib>
#include <filesystem>

namespace {

juce::File EnvironmentFolder(const char* variable, const juce::String& fallback)
{
    const char* value = std::getenv(variable);
    return juce::File::isAbsolutePath(value ? value : "") ? juce::File(value) : juce::File(fallback);
}

} // namespace

std::vector<juce::File> ExampleMenu::DefaultFolders()
{
    std::vector<juce::File> folders;
    auto add = [&folders](const juce::File& folder) {
        for (const juce::File& known : folders)
            if (known == folder)
                return;
        folders.push_back(folder);
    };
    add(EnvironmentFolder("XDG_DATA_HOME", "~/.local/share").getChildFile("ondrel/examples"));
    const char* systemFolders = std::getenv("XDG_DATA_DIRS");
    juce::StringArray dataFolders;
    dataFolders.addTokens(systemFolders && *systemFolders ? systemFolders : "/usr/local/share:/usr/share", ":", "");
    for (const juce::String& folder : dataFolders)
        if (juce::File::isAbsolutePath(folder))
            add(juce::File(folder).getChildFile("ondrel/examples"));
    add(juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("examples"));
    return folders;
}

int ExampleMenu::_NextId()
{
    // JUCE's standard commands (quit among them) live at 0x1001 and up.
    if (_nextId >= 0x1000 && _nextId < 0x1100)
        _nextId = 0x1100;
    return _nextId++;
}

void ExampleMenu::Fill(juce::PopupMenu& menu, const std::vector<juce::File>& folders)
{
    _files.clear();
    _nextId = firstId;
    juce::Array<juce::File> visiting;
    for (const juce::File& folder : folders)
        _AddFolder(folder, menu, visiting);
}

void ExampleMenu::_AddFolder(const juce::File& folder, juce::PopupMenu& menu, juce::Array<juce::File>& visiting)
{
    // A folder reached again through a symbolic link would never end.
    std::error_code error;
    const juce::File real(std::filesystem::canonical(folder.getFullPathName().toStdString(), error).string());
    if (error || !real.isDirectory() || visiting.contains(real))
        return;
    visiting.add(real);
    juce::Array<juce::File> children = folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    children.sort();
    for (const juce::File& child : children) {
        if (child.isDirectory()) {
            juce::PopupMenu submenu;
            _AddFolder(child, submenu, visiting);
            menu.addSubMenu(child.getFileName(), submenu, true);
        }
        else if (child.getFileExtension() == ".ondrel") {
            const int id = _NextId();
            _files[id] = child;
            menu.addItem(id, child.getFileNameWithoutExtension());
        }
    }
    visiting.removeAllInstancesOf(real);
}

juce::File ExampleMenu::Find(int id) const
{
    auto found = _files.find(id);
    return found == _files.end() ? juce::File() : found->second;
}
