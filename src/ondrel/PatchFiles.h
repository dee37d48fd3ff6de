#pragma once

// Loading a patch file into a document, inserting one into the patch shown, and saving
// a document to a file, as the program's documents, Insert Patch... and the plug-in
// window's Import Patch... and Export Patch... do.
// A failure comes with the text the user is shown: the failure text, then why, in
// plain words, and the file's name.

#include "math/Vec.h"

#include <string>

class OndrelEditor;
struct LoadOmissions;

// Reads the whole file and loads it as the document. False, with the document
// untouched, when the file cannot be read or holds no document; model thread.
bool LoadPatchFile(OndrelEditor& editor, const std::string& path, std::string* failure = nullptr);

// Reads the whole file and inserts the patch it holds into the patch shown, centred on
// the view point; what it left out goes to `leftOut`. False, with the document
// untouched, when the file cannot be read or holds no patch; model thread.
bool InsertPatchFile(OndrelEditor& editor, const std::string& path, Vec2 point, LoadOmissions* leftOut = nullptr,
                     std::string* failure = nullptr);

// Writes the document over the file in one step (a failed write leaves the old file
// whole). False when the document cannot be written or the file cannot be replaced;
// model thread.
bool SavePatchFile(OndrelEditor& editor, const std::string& path, std::string* failure = nullptr);
