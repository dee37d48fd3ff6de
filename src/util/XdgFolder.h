#pragma once

// The folders the XDG base directories name (XDG_CONFIG_HOME, XDG_DATA_HOME), read one
// way for the settings, the examples and the file association.

#include <string>

// The variable's value when it is an absolute path in UTF-8; otherwise (unset, empty,
// relative, which the XDG rules say to ignore, or not UTF-8) the fallback under the home
// folder. The home folder is HOME under the same rule, else the user's entry in the
// password file, else the root folder, which an ordinary user cannot write. UTF-8 bytes.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);

// The home folder by that rule, ending in '/'.
std::string HomeFolder();
