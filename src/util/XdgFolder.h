#pragma once

// The folders the XDG base directories name (XDG_CONFIG_HOME, XDG_DATA_HOME), read one
// way for the settings, the examples and the file association.

#include <string>

// The variable's value when it is an absolute path in UTF-8; otherwise (unset, empty,
// relative, which the XDG rules say to ignore, or not UTF-8) the fallback under the home
// folder (HOME, else the user's entry in the password file). UTF-8 bytes.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);
