#pragma once

// File names whose bytes are not UTF-8. JUCE keeps a path as text, in which each invalid
// sequence of such a name reads as U+FFFD: the program cannot name that file again, to
// open it or to save back to it, and the spelling it can name may be another file or none.
// Such a file is refused with a text that says why, rather than opening anything else.

#include <juce_core/juce_core.h>

// Whether the file stands for one whose name is not UTF-8, as JUCE lists it (a file
// dialog, a folder menu, a working folder): its path holds U+FFFD and names nothing.
bool IsNameNotUtf8(const juce::File& file);

// The refusal naming the file as shown, U+FFFD in place of what is not UTF-8.
juce::String NameNotUtf8Text(const juce::File& file);
