/*
 * Checks Format, FormatTo and Print against the stream rules. Each lone % takes the next argument
 * as operator<< would write it, %% writes one %, and extra arguments are ignored. Each table row
 * compares the produced text with the expected text, and the row's name is attached so a failure
 * names its case. A missing argument throws std::runtime_error, and the text written up to that
 * point stays in the output, with Print adding no newline.
 */
#include "util/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

struct Point {
    float x, y;
};
// Gives Point a stream operator so Format can show a user type through it; default float
// formatting prints 2.0f as "2".
std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "Point(" << p.x << ", " << p.y << ")"; }

struct Case {
    const char* name;
    std::string result;
    std::string expected;
};

TEST(Format, ReplacesPlaceholdersByTheStreamRules)
{
    // Kept in a variable so the expected text is the very string passed in; its %% and trailing %
    // must come back unchanged, because argument text is not read as a format.
    const std::string withPercent = "100%% sure %";
    const Case cases[] = {
        {"no placeholder", Format("box add test"), "box add test"},
        {"surplus arguments", Format("box add test", 1, "two", 3.0), "box add test"},
        {"double percent", Format("50%% done"), "50% done"},
        {"three percents", Format("%%%", 7), "%7"},
        {"placeholder at the end", Format("Error: %", "disk full"), "Error: disk full"},
        {"letter after placeholder kept", Format("%d items", 3), "3d items"},
        {"two integers", Format("resize % %", 800, 600), "resize 800 600"},
        {"negative and unsigned", Format("% %", -42, uint64_t(18446744073709551615ull)), "-42 18446744073709551615"},
        {"float", Format("%", 0.5f), "0.5"},
        {"six significant digits", Format("% %", 3.14159265, 1234567.0), "3.14159 1.23457e+06"},
        {"no trailing zeros", Format("%", 2.0), "2"},
        {"bool", Format("% %", true, false), "1 0"},
        {"char types as characters", Format("% % %", 'a', (unsigned char)66, (signed char)67), "a B C"},
        {"std::string", Format("[%]", std::string("text")), "[text]"},
        {"argument text never scanned", Format("%", withPercent), withPercent},
        {"own stream operator", Format("Paste at %", Point{1.5f, 2}), "Paste at Point(1.5, 2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(Format, MissingArgumentThrowsAfterWritingWhatCameBefore)
{
    std::ostringstream out;
    try {
        // One argument for two placeholders: "first 1 and " reaches the stream before the throw,
        // as checked after the catch.
        FormatTo(out, "first % and %", 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid format string: missing arguments");
    }
    EXPECT_EQ(out.str(), "first 1 and ");
    EXPECT_THROW(Format("%"), std::runtime_error);
    EXPECT_THROW(Format("a % b % c", "x"), std::runtime_error);
}

TEST(Format, PrintWritesOneFlushedLine)
{
    testing::internal::CaptureStdout();
    // "%%" writes a single % both with and without arguments, and each call ends its line with
    // "\n".
    Print("100%% of %", "it");
    Print("no arguments, 50%%");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% of it\nno arguments, 50%\n");
}

TEST(Format, PrintWritesNoNewlineWhenAnArgumentIsMissing)
{
    testing::internal::CaptureStdout();
    EXPECT_THROW(Print("a % b %", 1), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a 1 b ");
}

} // namespace
