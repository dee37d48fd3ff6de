/*
 * Remembers the folder of the last file chosen in one static for the whole process, and offers the
 * first existing one of it, documents, home and working folder.
 */
#include "FileDialogFolder.h"

#include "util/XdgFolder.h"

namespace {

juce::File& LastFolder()
{
    static juce::File folder;
    return folder;
}

} // namespace

juce::File FileDialogFolder()
{
    for (const juce::File& folder : {LastFolder(), juce::File::getSpecialLocation(juce::File::userDocumentsDirectory),
                                     juce::File(juce::String::fromUTF8(HomeFolder().c_str()))})
        if (folder.isDirectory())
            return folder;
    return juce::File::getCurrentWorkingDirectory();
}

void RememberFileDialogFolder(const juce::File& file)
{
    // A default File, with no path, leaves the remembered folder as it was.
    if (file != juce::File())
        LastFolder() = file.getParentDirectory();
}
