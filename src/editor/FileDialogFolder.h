#pragma once

// Where the file dialogs of the program and the plug-in start. Message thread only.

#include <juce_core/juce_core.h>

// The folder of the file last chosen or opened when it still exists, else the documents
// folder when it exists (an account may have none), else the home folder, else the
// working folder: a dialog started in a missing folder saves nowhere.
juce::File FileDialogFolder();

// The user chose, opened or saved this file: its folder is where the next dialog starts.
void RememberFileDialogFolder(const juce::File& file);
