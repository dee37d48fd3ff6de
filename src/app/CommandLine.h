#pragma once

// The documents named on the program's command line. JUCE's single command-line
// string has the arguments joined with blanks; the argument array keeps paths with
// blanks and quotes whole.

#include <juce_core/juce_core.h>

#include <vector>

struct CommandLineFile {
    juce::String argument; // as typed, to name a file that is not there
    juce::File file;
};

// Each non-empty argument is a path, relative ones taken from the working folder; in the
// order given. Whether each file is there is asked when its turn to open comes.
std::vector<CommandLineFile> ResolveCommandLine(const juce::StringArray& arguments, const juce::File& workingFolder);
