#include "app/CommandLine.h"

CommandLineFiles ResolveCommandLine(const juce::StringArray& arguments, const juce::File& workingFolder)
{
    CommandLineFiles files;
    for (const juce::String& argument : arguments) {
        if (argument.isEmpty())
            continue;
        const juce::File file = workingFolder.getChildFile(argument);
        if (file.existsAsFile())
            files.existing.add(file);
        else
            files.missing.add(argument);
    }
    return files;
}
