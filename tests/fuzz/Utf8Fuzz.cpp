// Any bytes made into JUCE strings every way the build's edited conversion offers, and
// back: the result is valid UTF-8 of the size JUCE reports, it converts back to itself
// byte for byte, and valid input comes back unchanged. Validity is judged here by decoding
// each sequence to its value, independently of the byte tables of the conversion.

#include "CpuBudget.h"
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool DecodesAsValidUtf8(const unsigned char* text, size_t size)
{
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (size_t at = 0; at < size;) {
        const unsigned lead = text[at];
        size_t length = 1;
        uint32_t value = lead;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                length = 2, value = lead & 0x1F;
            else if ((lead & 0xF0) == 0xE0)
                length = 3, value = lead & 0x0F;
            else if ((lead & 0xF8) == 0xF0)
                length = 4, value = lead & 0x07;
            else
                return false;
            if (size - at < length)
                return false;
            for (size_t i = 1; i < length; ++i) {
                if ((text[at + i] & 0xC0) != 0x80)
                    return false;
                value = value << 6 | (text[at + i] & 0x3F);
            }
            if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return false;
        }
        at += length;
    }
    return true;
}

// The first `size` bytes end with a character that no byte after it could lengthen: ASCII,
// or a valid sequence from its lead byte. A sequence cut short ends only at the next byte.
bool EndsWithWholeCharacter(const unsigned char* text, size_t size)
{
    for (size_t length = 1; length <= 4 && length <= size; ++length)
        if ((text[size - length] & 0xC0) != 0x80)
            return DecodesAsValidUtf8(text + size - length, length);
    return false;
}

// The string is valid, of its reported size, walks to its length, and makes itself again.
void Check(const juce::String& made, const std::string& input)
{
    const char* bytes = made.toRawUTF8();
    const size_t size = std::strlen(bytes);
    if (!DecodesAsValidUtf8(reinterpret_cast<const unsigned char*>(bytes), size))
        std::abort();
    if (made.getNumBytesAsUTF8() != size)
        std::abort();
    int walked = 0;
    for (auto p = made.getCharPointer(); !p.isEmpty(); ++p)
        ++walked;
    if (walked != made.length())
        std::abort();
    if (juce::String::fromUTF8(bytes, static_cast<int>(size)).toStdString() != std::string(bytes, size))
        std::abort();
    // Valid input, up to its first null, comes back as it was.
    const std::string text = input.substr(0, input.find('\0'));
    if (DecodesAsValidUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
        std::string(bytes, size) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CpuBudget budget(size, 0.5, 0.05);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();
    const int count = static_cast<int>(size);
    Check(juce::String::fromUTF8(text), input);
    Check(juce::String::fromUTF8(text, count), input);
    Check(juce::String(input), input);
    Check(juce::String(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + size)), input);
    juce::String appended;
    appended += text;
    Check(appended, input);
    // A cut anywhere, by bytes or by characters: still valid, no longer necessarily equal.
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const juce::String byBytes = juce::String::fromUTF8(text, static_cast<int>(cut));
    const juce::String byCharacters(juce::CharPointer_UTF8(text), cut);
    for (const juce::String& part : {byBytes, byCharacters})
        if (!DecodesAsValidUtf8(reinterpret_cast<const unsigned char*>(part.toRawUTF8()), part.getNumBytesAsUTF8()))
            std::abort();
    // The bytes up to a cut after a whole character, in a heap buffer of exactly their size
    // with no null after them, read by their count of bytes and by their count of
    // characters: nothing past the buffer is read (the sanitizer tells), and both agree.
    size_t end = std::min(cut, input.find('\0'));
    while (end > 0 && !EndsWithWholeCharacter(data, end))
        --end;
    const auto unterminated = std::make_unique<char[]>(end);
    std::memcpy(unterminated.get(), data, end);
    const juce::String whole = juce::String::fromUTF8(unterminated.get(), static_cast<int>(end));
    Check(whole, input.substr(0, end));
    if (juce::String(juce::CharPointer_UTF8(unterminated.get()), size_t(whole.length())) != whole)
        std::abort();
    return 0;
}
