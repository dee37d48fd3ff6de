#pragma once

// Loading a patch file into a document, inserting one into the patch shown, and saving
// a document to a file, as the program's documents, Insert Patch... and the plug-in
// window's Import Patch... and Export Patch... do.
// A failure comes with the text the user is shown: the failure text, then why, in
// plain words, and the file's name.

#include "math/Vec.h"

#include <string>

class OndrelEditor;
struct FileContents;
struct LoadOmissions;

// File names whose bytes are not UTF-8. JUCE keeps a path as text, in which each invalid
// sequence of such a name reads as U+FFFD: the program cannot name that file again, to
// open it or to save back to it, and the spelling it can name may be another file or none.
// The loads and the save below refuse such a path with a text that says why, rather than
// reading or writing anything else.

// Whether the path stands for a file whose name is not UTF-8, as JUCE lists it (a file
// dialog, a folder menu, a working folder): it holds U+FFFD and names nothing.
bool IsNameNotUtf8(const std::string& path);

// The refusal naming the path as shown, U+FFFD in place of what is not UTF-8.
std::string NameNotUtf8Text(const std::string& path);

// The failure for a message that names the file itself (JUCE's document alerts): the
// same text without the path at its end.
std::string FailureWithoutThePath(const std::string& failure, const std::string& path);

// Reads the whole file and loads it as the document; `read` gets what the file held.
// False, with the document untouched, when the file cannot be read or holds no document;
// model thread.
bool LoadPatchFile(OndrelEditor& editor, const std::string& path, std::string* failure = nullptr,
                   FileContents* read = nullptr);

// Reads the whole file and inserts the patch it holds into the patch shown, centred on
// the view point; what it left out goes to `leftOut`. False, with the document
// untouched, when the file cannot be read or holds no patch; model thread.
bool InsertPatchFile(OndrelEditor& editor, const std::string& path, Vec2 point, LoadOmissions* leftOut = nullptr,
                     std::string* failure = nullptr);

// Writes the document over the file in one step (a failed write leaves the old file
// whole); `written` gets what the file holds then. False when the document cannot be
// written or the file cannot be replaced; model thread.
bool SavePatchFile(OndrelEditor& editor, const std::string& path, std::string* failure = nullptr,
                   FileContents* written = nullptr);
