#pragma once

// Text from outside (file names, the command line, the environment, documents) need not
// be valid UTF-8. Here such bytes are scanned once: valid text is copied byte for byte,
// and each invalid sequence (its maximal subpart, as Unicode recommends: a stray
// continuation byte, an overlong form, an encoded surrogate, a lead byte cut short, bytes
// C0, C1 and F5-FF) becomes U+FFFD.
//
// The build's edited juce_String.cpp makes every JUCE string from UTF-8 through here, so
// that invalid bytes can no longer write past the string's buffer; this header therefore
// needs nothing but the standard library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ValidUtf8 {

inline constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD
inline constexpr size_t ReplacementLength = 3;

struct Span {
    size_t bytesRead = 0;   // input consumed
    size_t bytesNeeded = 0; // output, without a terminating null
    size_t characters = 0;  // output characters
    bool valid = true;      // the input can be copied as it is
};

// The length of the sequence at `text`: all of it when valid, else its maximal subpart
// (at least one byte). Reads no more than `available` bytes, nor past a null, which is no
// continuation byte.
inline size_t NextSequence(const unsigned char* text, size_t available, bool& valid)
{
    const unsigned char lead = text[0];
    valid = lead < 0x80;
    if (valid)
        return 1;
    size_t continuations = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 1; // a stray continuation byte, C0, C1 or F5-FF
    }
    for (size_t i = 1; i <= continuations; ++i) {
        if (i >= available || text[i] < low || text[i] > high)
            return i;
        low = 0x80;
        high = 0xBF;
    }
    valid = true;
    return continuations + 1;
}

// Reads up to `maxBytes`, `maxCharacters` characters or a null, whichever comes first,
// and nothing after the last character read but the byte that shows a sequence cut short:
// a text limited by characters or by bytes need not end with a null.
inline Span Scan(const char* text, size_t maxBytes, size_t maxCharacters)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    Span span;
    size_t bytewiseTo = 0;
    while (span.bytesRead < maxBytes && span.characters < maxCharacters) {
        // Each character still to read takes a byte at least: the text holds that many
        // more bytes, or a null before them. No more are known to be there, and those
        // known are never more than the characters still to read.
        const size_t limit = std::min(maxBytes - span.bytesRead, maxCharacters - span.characters);
        const size_t run = strnlen(text + span.bytesRead, limit);
        const size_t known = span.bytesRead + run;
        while (span.bytesRead < known) {
            // Eight ASCII bytes at a time, and byte by byte over the eight after a word
            // that is not all ASCII: plain text goes about as fast as a copy.
            if (span.bytesRead >= bytewiseTo && known - span.bytesRead >= 8) {
                uint64_t word;
                std::memcpy(&word, bytes + span.bytesRead, 8);
                if ((word & 0x8080808080808080u) == 0) {
                    span.bytesRead += 8;
                    span.bytesNeeded += 8;
                    span.characters += 8;
                    continue;
                }
                bytewiseTo = span.bytesRead + 8;
            }
            // The continuation bytes of a sequence that goes on past what is known are read
            // one at a time up to the first that does not continue it, a null included.
            bool valid = true;
            const size_t length = bytes[span.bytesRead] < 0x80
                                      ? 1
                                      : NextSequence(bytes + span.bytesRead, maxBytes - span.bytesRead, valid);
            span.bytesRead += length;
            span.bytesNeeded += valid ? length : ReplacementLength;
            span.valid = span.valid && valid;
            ++span.characters;
        }
        if (run < limit)
            break; // at the null, which no sequence reads past
    }
    return span;
}

// Writes the scanned text and a null to `destination`, which holds span.bytesNeeded + 1.
inline void Write(char* destination, const char* text, const Span& span)
{
    if (span.valid) {
        std::memcpy(destination, text, span.bytesRead);
        destination[span.bytesRead] = 0;
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < span.bytesRead;) {
        bool valid = true;
        const size_t length = NextSequence(bytes + at, span.bytesRead - at, valid);
        std::memcpy(destination, valid ? text + at : Replacement, valid ? length : ReplacementLength);
        destination += valid ? length : ReplacementLength;
        at += length;
    }
    *destination = 0;
}

// Text of any bytes, nulls included, made valid.
inline bool IsValid(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        bool valid = true;
        at += NextSequence(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, valid);
        if (!valid)
            return false;
    }
    return true;
}

inline std::string Repaired(std::string_view text)
{
    std::string repaired;
    repaired.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        bool valid = true;
        const size_t length =
            NextSequence(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, valid);
        repaired.append(valid ? text.substr(at, length) : std::string_view(Replacement, ReplacementLength));
        at += length;
    }
    return repaired;
}

} // namespace ValidUtf8
