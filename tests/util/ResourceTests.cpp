/*
 * Checks the embedded resource table against the files on disk under ONDREL_RESOURCE_DIR: each
 * name must give the file's bytes, its size and a zero byte after them. ResourceTable finds names
 * by a hash from ResourceDetail::HashName, and the tests show that a matching hash is not enough,
 * because the name itself must match too. GetResource takes a file name, replaces its dots with
 * underscores and returns the bytes as a string, or an empty string for an unknown name. The last
 * test fixes the shape of the SVG icons.
 */
#include "util/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Opened in binary mode so fonts and images compare byte for byte with no newline translation; a
// missing file reads as an empty string.
std::string ReadFile(const std::string& fileName)
{
    std::ifstream in(std::string(ONDREL_RESOURCE_DIR) + "/" + fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The embedded files as checked in: name, file name, size in bytes.
const struct {
    const char* name;
    const char* file;
    // These sizes must change whenever a checked-in file changes, or the size and content checks
    // fail.
    int size;
} embedded[] = {
    {"mic_svg", "mic.svg", 1273},
    {"input_svg", "input.svg", 703},
    {"output_svg", "output.svg", 701},
    {"speaker_svg", "speaker.svg", 830},
    {"AvenirLight_ttf", "AvenirLight.ttf", 355824},
    {"InputSansRegular_ttf", "InputSansRegular.ttf", 759720},
    {"Icon_png", "Icon.png", 7895},
    {"Menu_png", "Menu.png", 245},
};

} // namespace

TEST(ResourceTable, HoldsEveryFileWholeWithATerminatingZero)
{
    for (const auto& entry : embedded) {
        SCOPED_TRACE(entry.name);
        // Starting at -1 shows that the call writes the size; for unknown names the next test
        // expects it to be set to 0.
        int size = -1;
        const char* bytes = ResourceTable(entry.name, size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(size, entry.size);
        EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(size)), ReadFile(entry.file));
        // Reads one byte past the content: the table must store a zero after each file, so text
        // such as the SVGs can also be read as a C string.
        EXPECT_EQ(bytes[size], '\0');
        EXPECT_EQ(GetResource(entry.file).size(), static_cast<std::size_t>(entry.size));
    }
}

TEST(ResourceTable, RefusesUnknownNamesEvenWithAKnownHash)
{
    // A name with the hash of "mic_svg": change two characters so that the sum stays equal.
    std::string twin = "mic_svg";
    twin[5] = static_cast<char>(twin[5] + 1); // +31 on the hash
    twin[6] = static_cast<char>(twin[6] - 31); // -31 on the hash
    ASSERT_EQ(ResourceDetail::HashName(twin.c_str()), ResourceDetail::HashName("mic_svg"));

    // The hash twin, a prefix, two case variants, an unrelated name and the empty name must each
    // give null with size 0.
    const char* names[] = {twin.c_str(), "mic_sv", "MENU_png", "menu_png", "nothing", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        int size = -1;
        EXPECT_EQ(ResourceTable(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
    int size = -1;
    // A null name is refused the same way.
    EXPECT_EQ(ResourceTable(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(ResourceTable, HashesNamesAsSigned32BitSums)
{
    // h = h * 31 + c, wrapping at 32 bits.
    EXPECT_EQ(ResourceDetail::HashName(""), 0u);
    EXPECT_EQ(ResourceDetail::HashName("a"), 97u);
    // That is 3105: 'a' is multiplied once by 31, and 'b' is added last.
    EXPECT_EQ(ResourceDetail::HashName("ab"), 97u * 31u + 98u);
    // Bytes above 127 count as negative.
    EXPECT_EQ(ResourceDetail::HashName("\xff"), 0xFFFFFFFFu);
    // Long names wrap around; values computed apart from the code.
    EXPECT_EQ(ResourceDetail::HashName("aaaaaaaa"), 0x12990080u);
    EXPECT_EQ(ResourceDetail::HashName("InputSansRegular_ttf"), 0x58f88726u);
}

TEST(GetResource, ReplacesEveryDotAndKeepsCase)
{
    const std::string mic = GetResource("mic.svg");
    EXPECT_EQ(mic.size(), 1273u);
    // rfind at position 0 checks that the text begins with the XML declaration.
    EXPECT_EQ(mic.rfind("<?xml", 0), 0u);
    EXPECT_EQ(GetResource("mic_svg"), mic);
    EXPECT_EQ(GetResource("mic.svg.svg"), ""); // looked up as mic_svg_svg
    EXPECT_EQ(GetResource("Menu.png").size(), 245u);
    // The lookup keeps case, so menu_png does not match Menu_png.
    EXPECT_EQ(GetResource("menu.png"), "");
    EXPECT_EQ(GetResource(""), "");
    EXPECT_EQ(GetResource("unknown.txt"), "");
}

TEST(GetResource, IconsArePathsWithEveryAttributeTheIconWidgetReads)
{
    for (const char* icon : {"mic", "input", "output", "speaker"}) {
        SCOPED_TRACE(icon);
        const std::string svg = GetResource(std::string(icon) + ".svg");
        // Every icon must share one 214 by 156 view box.
        EXPECT_NE(svg.find("viewBox=\"0 0 214 156\""), std::string::npos);
        EXPECT_NE(svg.find(std::string("<title>") + icon + "</title>"), std::string::npos);
        // Only path elements are allowed; any other shape's tag found anywhere in the text fails.
        for (const char* shape : {"<circle", "<rect", "<line", "<ellipse", "<polygon", "<polyline", "<g"})
            EXPECT_EQ(svg.find(shape), std::string::npos) << shape;
        int paths = 0;
        for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) {
            // The element runs from "<path" to the next "/>", so each path must close itself for
            // the attribute search to stay inside it; stroke-width must be exactly 4.
            const std::string element = svg.substr(at, svg.find("/>", at) - at);
            for (const char* attribute : {" d=\"", " fill=\"", " stroke=\"", " stroke-width=\"4\"", " stroke-linecap=\"", " opacity=\""})
                EXPECT_NE(element.find(attribute), std::string::npos) << element << " lacks" << attribute;
            ++paths;
        }
        EXPECT_GT(paths, 0);
    }
}
