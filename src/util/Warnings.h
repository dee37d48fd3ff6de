#pragma once

// Console warnings about what a document holds. A hostile document may hold millions of
// bad items, values of megabytes and text that a terminal acts on. While a document is
// read or its history walked (a WarningBound lives), each kind of warning, told by its
// format, prints its first lines and counts the rest in one line when the reading ends;
// every warning reaches the terminal with control characters written out, and callers
// cut what they quote.

#include "util/Format.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How many characters of a value from a document a message quotes, and how many lines of
// one kind of warning a reading prints.
inline constexpr size_t QuotedCharacters = 40;
inline constexpr size_t WarningLinesPerKind = 20;

// The text cut after `characters` UTF-8 characters, never inside one, with an ellipsis
// for the rest: at most four bytes a character, whatever the bytes. Text already cut to
// that length comes back as it is.
std::string CutText(std::string_view text, size_t characters);

// A value from a document as a warning quotes it.
inline std::string CutForConsole(std::string_view text) { return CutText(text, QuotedCharacters); }

// The text with what a terminal would act on written out instead: control characters
// (C0, DEL and C1, as \x1b and \u009b) and bytes that are no valid UTF-8 (as \xff), an
// overlong or surrogate form included. Everything else stays as it is.
std::string EscapeControlCharacters(std::string_view text);

// Held while a document, an inserted patch or pasted text is read, and while the history
// applies the records of one undo, redo or drag step. The outermost one bounds the
// warnings of its thread, and when it goes prints, for each kind with lines left
// unprinted, one line that counts them.
class WarningBound {
public:
    WarningBound();
    ~WarningBound();
    WarningBound(const WarningBound&) = delete;
    WarningBound& operator=(const WarningBound&) = delete;

    // Counts a warning of this format; false when its kind has printed all its lines.
    static bool Admit(std::string_view format);

private:
    bool _outermost;
    // The outermost bound's warnings by format: formats are our own literals.
    std::vector<std::pair<std::string_view, size_t>> _counts;
};

// One line on the console, with control characters written out.
void PrintEscaped(const std::string& line);

// A warning that may quote a document: as Print, within the bound. The format is a string
// literal: the bound keeps it to tell the kinds apart.
template <typename... Args>
void Warn(std::string_view format, const Args&... args)
{
    if (WarningBound::Admit(format))
        PrintEscaped(Format(format, args...));
}
