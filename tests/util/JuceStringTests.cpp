// JUCE's strings made from UTF-8 bytes that come from outside: every way of making one
// gives valid UTF-8 in a buffer of its size, each invalid sequence (its maximal subpart)
// read as U+FFFD, and valid text byte for byte.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

#define FFFD "\xEF\xBF\xBD"

struct Case {
    const char* name;
    std::string in;
    std::string out;
    int characters;
    // The last sequence is cut short: only the byte after it (here the null) tells where it ends.
    bool cutAtTheEnd = false;
};

const Case cases[] = {
    {"ASCII, longer than a word", "patch-of-19.ondrel!", "patch-of-19.ondrel!", 19},
    {"valid, of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5" FFFD, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5" FFFD, 5},
    {"Latin-1", "\xE9t\xE9 \xE0 la plage.ondrel", FFFD "t" FFFD " " FFFD " la plage.ondrel", 21},
    {"stray continuation bytes", "a\x80\x80\xBF" "b", "a" FFFD FFFD FFFD "b", 5},
    {"overlong two bytes", "\xC0\xAF\xC1\xBF", FFFD FFFD FFFD FFFD, 4},
    {"overlong three bytes", "\xE0\x80\xAF", FFFD FFFD FFFD, 3},
    {"overlong four bytes", "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD, 4},
    {"lead byte cut at the end", "ab\xE2\x82", "ab" FFFD, 3, true},
    {"four-byte lead cut at the end", "\xF0\x9F\x8E", FFFD, 1, true},
    {"lead byte cut before ASCII", "\xE2\x82" "x\xC3" "y", FFFD "x" FFFD "y", 4},
    {"bytes F5-FF", "\xF5\xF8\x88\x80\xFE\xFF", FFFD FFFD FFFD FFFD FFFD FFFD, 6},
    {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF", FFFD FFFD FFFD FFFD FFFD FFFD, 6},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD, 4},
    {"last of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 4},
};

void ExpectMade(const juce::String& made, const std::string& expected, int characters, const char* how)
{
    SCOPED_TRACE(how);
    EXPECT_EQ(std::string(made.toRawUTF8()), expected);
    EXPECT_EQ(made.getNumBytesAsUTF8(), expected.size());
    EXPECT_EQ(made.length(), characters);
    // Walked character by character, as drawing and editing do.
    int walked = 0;
    for (auto p = made.getCharPointer(); !p.isEmpty(); ++p)
        ++walked;
    EXPECT_EQ(walked, characters);
}

} // namespace

TEST(JuceString, EveryWayFromUtf8GivesValidTextOfItsSize)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* in = c.in.c_str();
        const int size = static_cast<int>(c.in.size());
        ExpectMade(juce::String(juce::CharPointer_UTF8(in)), c.out, c.characters, "with no length");
        ExpectMade(juce::String::fromUTF8(in), c.out, c.characters, "fromUTF8 with no length");
        ExpectMade(juce::String::fromUTF8(in, size), c.out, c.characters, "fromUTF8 with a length");
        ExpectMade(juce::String(juce::CharPointer_UTF8(in), juce::CharPointer_UTF8(in + size)), c.out, c.characters,
                   "from start to end");
        ExpectMade(juce::String(juce::CharPointer_UTF8(in), 1000), c.out, c.characters, "with a character limit");
        if (!c.cutAtTheEnd) {
            // A buffer of exactly its characters, with no null after them, read up to its last byte only.
            const auto unterminated = std::make_unique<char[]>(c.in.size());
            std::memcpy(unterminated.get(), in, c.in.size());
            ExpectMade(juce::String(juce::CharPointer_UTF8(unterminated.get()), size_t(c.characters)), c.out,
                       c.characters, "unterminated, with a limit of its characters");
        }
        ExpectMade(juce::String(c.in), c.out, c.characters, "from std::string");
        ExpectMade(juce::StringRef(in), c.out, c.characters, "through a StringRef");
        juce::String appended("<");
        appended += in;
        ExpectMade(appended, "<" + c.out, c.characters + 1, "appended");
        ExpectMade(juce::File("/" + juce::String::fromUTF8(in)).getFileName(), c.out, c.characters, "a file name");
    }
}

// A length or a character limit that cuts a sequence: the part kept is as invalid as a
// sequence cut at the end of the text.
TEST(JuceString, LimitsCutWithinASequence)
{
    const char* text = "\xC3\xA9t\xE2\x82\xAC";
    ExpectMade(juce::String::fromUTF8(text, 1), FFFD, 1, "one byte of two");
    ExpectMade(juce::String::fromUTF8(text, 5), "\xC3\xA9t" FFFD, 3, "two bytes of three");
    ExpectMade(juce::String(juce::CharPointer_UTF8("\xE9t\xE9"), 2), FFFD "t", 2, "two characters");
    juce::String appended;
    appended.appendCharPointer(juce::CharPointer_UTF8(text), juce::CharPointer_UTF8(text + 4));
    ExpectMade(appended, "\xC3\xA9t" FFFD, 3, "appended up to a cut");
}
