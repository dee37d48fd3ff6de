/*
 * Escapes and cuts text for console warnings, and limits how many lines each warning format prints
 * on a thread. The first WarningBound made on a thread sets the thread-local outermost pointer,
 * and nested bounds leave it alone. Admit records every format in the outermost bound's counts.
 * When that bound is destroyed, it prints one summary line for each format that went past the
 * limit.
 */
#include "util/Warnings.h"

#include "util/ValidUtf8.h"

#include <algorithm>

namespace {

std::string Hex(const char* prefix, unsigned value, int digits)
{
    constexpr char hex[] = "0123456789abcdef";
    std::string text = prefix;
    for (int digit = digits - 1; digit >= 0; --digit)
        text += hex[(value >> (4 * digit)) & 0xF];
    return text;
}

thread_local WarningBound* outermost = nullptr;

} // namespace

std::string EscapeControlCharacters(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        bool valid = true;
        const size_t length = ValidUtf8::NextSequence(bytes + at, text.size() - at, valid);
        const unsigned char lead = bytes[at];
        if (!valid) {
            // Each byte of the maximal subpart is escaped, so a lead byte cut short at the end,
            // such as F0 9F, comes out as "\xf0\x9f".
            for (size_t i = at; i < at + length; ++i)
                escaped += Hex("\\x", bytes[i], 2);
        } else if (lead < 0x20 || lead == 0x7F) {
            escaped += Hex("\\x", lead, 2);
        } else if (lead == 0xC2 && bytes[at + 1] < 0xA0) { // U+0080-U+009F, whose code is the second byte
            escaped += Hex("\\u", bytes[at + 1], 4);
        } else {
            escaped += text.substr(at, length);
        }
        at += length;
    }
    return escaped;
}

std::string CutText(std::string_view text, size_t characters)
{
    size_t end = 0;
    for (size_t counted = 0; end < text.size(); ++counted) {
        // The cut happens only when bytes remain after `characters` characters. A text of exactly
        // that length falls through and comes back whole, with no ellipsis.
        if (counted == characters)
            return std::string(text.substr(0, end)) + "\u2026";
        // Past the lead byte and its continuation bytes: three at most, as in valid UTF-8,
        // so that no run of stray ones counts as one character.
        const size_t last = std::min(text.size(), end + 4);
        ++end;
        while (end < last && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text);
}

WarningBound::WarningBound()
    : _outermost(outermost == nullptr)
{
    if (_outermost)
        outermost = this;
}

WarningBound::~WarningBound()
{
    if (!_outermost)
        return;
    outermost = nullptr;
    // The outermost pointer is cleared first, so the next bound made on this thread becomes the
    // new outermost one.
    for (const auto& [format, count] : _counts)
        if (count > WarningLinesPerKind)
            Print("Warning: % more lines like \"%\" not shown", count - WarningLinesPerKind, format);
}

bool WarningBound::Admit(std::string_view format)
{
    if (!outermost)
        return true;
    std::vector<std::pair<std::string_view, size_t>>& counts = outermost->_counts;
    // Formats are compared by content, with a linear search over the kinds seen so far.
    auto kind = std::find_if(counts.begin(), counts.end(), [&](const auto& seen) { return seen.first == format; });
    if (kind == counts.end())
        kind = counts.insert(counts.end(), {format, 0});
    // With a limit of 20, the 21st call for a format returns false. The count keeps growing, and
    // the destructor reports it minus 20.
    return ++kind->second <= WarningLinesPerKind;
}

void PrintEscaped(const std::string& line)
{
    Print("%", EscapeControlCharacters(line));
}
