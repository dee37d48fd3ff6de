#pragma once

// The documents named on the program's command line. JUCE's single command-line
// string has the arguments joined with blanks; the argument array keeps paths with
// blanks and quotes whole.

#include <juce_core/juce_core.h>

struct CommandLineFiles {
    juce::Array<juce::File> existing; // to open, in the order given
    juce::StringArray missing;        // arguments naming no file
};

// Each argument is a path, relative ones taken from the working folder.
CommandLineFiles ResolveCommandLine(const juce::StringArray& arguments, const juce::File& workingFolder);
