/*
 * Spots a path JUCE read with U+FFFD in it and words its refusal.
 */
#include "FileNameText.h"

bool IsNameNotUtf8(const juce::File& file)
{
    // A file that exists under such a path is spelled that way, so it is not refused.
    return file.getFullPathName().containsChar(0xFFFD) && !file.exists();
}

juce::String NameNotUtf8Text(const juce::File& file)
{
    return "The name of \"" + file.getFullPathName() +
           "\" is not valid UTF-8 (\xef\xbf\xbd stands for what is not), so Ondrel cannot open or save that file. "
           "Rename it and open it again.";
}
