#include "app/CommandLine.h"

std::vector<CommandLineFile> ResolveCommandLine(const juce::StringArray& arguments, const juce::File& workingFolder)
{
    std::vector<CommandLineFile> files;
    for (const juce::String& argument : arguments)
        if (argument.isNotEmpty())
            files.push_back({argument, workingFolder.getChildFile(argument)});
    return files;
}
