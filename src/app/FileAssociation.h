#pragma once

// The ".ondrel" file association of the current user, in the XDG folders: a MIME
// type application/x-ondrel for *.ondrel, a desktop entry that opens such files with
// this program, and the program as the type's default application.

#include <string>

namespace FileAssociation {

// The desktop entry's Exec argument for a path: quoted, with the Desktop Entry
// escapes of both the quoting and the string value applied.
std::string QuoteExecArgument(const std::string& argument);

// `mimeapps.list` with our default set and every other line kept.
std::string WithDefaultApplication(const std::string& mimeAppsList);

// Writes the three files for the program at `executable` (an absolute path), each only
// when its content differs, and then refreshes the MIME and desktop databases when the
// tools are installed. Folders come from XDG_DATA_HOME and XDG_CONFIG_HOME, or their
// defaults under HOME. A `mimeapps.list` that is there but cannot be read is left
// alone, with a message on the standard error. Other failures are ignored: a missing
// association only costs the file manager's double click.
void Register(const std::string& executable);

} // namespace FileAssociation
