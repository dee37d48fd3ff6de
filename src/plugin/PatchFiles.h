#pragma once

// Importing a patch file into the plug-in's document and exporting the document to a
// file: the work behind the plug-in window's Import Patch... and Export Patch...

#include <string>

class OndrelEditor;

// Reads the whole file and loads it as the document. False, with the document
// untouched, when the file cannot be read or holds no document; model thread.
bool ImportPatchFile(OndrelEditor& editor, const std::string& path);

// Writes the document over the file in one step (a failed write leaves the old file
// whole). False when the document cannot be written or the file cannot be replaced;
// model thread.
bool ExportPatchFile(OndrelEditor& editor, const std::string& path);
