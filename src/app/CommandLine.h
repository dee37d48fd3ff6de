#pragma once

// The documents named on the program's command line. JUCE's single command-line
// string has the arguments joined with blanks; the argument array keeps paths with
// blanks and quotes whole.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct CommandLineFile {
    juce::String argument; // as typed, to name a file that is not there
    juce::File file;
    bool nameIsUtf8 = true; // else `file` cannot be the file named (U+FFFD stands in)
};

// The program's arguments as it was given them, bytes that are not UTF-8 included.
std::vector<std::string> CommandLineArguments();

// Each non-empty argument is a path, relative ones taken from the working folder; in the
// order given. Whether each file is there is asked when its turn to open comes.
std::vector<CommandLineFile> ResolveCommandLine(const std::vector<std::string>& arguments,
                                                const juce::File& workingFolder);

// Why the file cannot be opened (it is not there, or its name or folder is not UTF-8);
// empty when it can be tried.
juce::String CommandLineRefusal(const CommandLineFile& named);
