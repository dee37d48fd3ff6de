/*
 * Checks how ResolveCommandLine turns arguments into files against a base folder. Relative names
 * resolve in that folder. A missing file gets a refusal message. An empty argument gives no entry.
 * A name in Latin-1 bytes is refused as not UTF-8.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(CommandLine, PathsWithBlanksQuotesRelativeMissingAndNotUtf8)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("ondrel-command-line-" + juce::String(getpid()));
    folder.deleteRecursively();
    folder.getChildFile("my \"best\" patches").createDirectory();
    const juce::File quoted = folder.getChildFile("my \"best\" patches/a b.ondrel");
    const juce::File relative = folder.getChildFile("here.ondrel");
    quoted.create();
    relative.create();

    // The empty argument makes no entry, so five arguments give four files and the Latin-1 name is
    // files[3].
    const std::vector<CommandLineFile> files = ResolveCommandLine(
        {"gone.ondrel", quoted.getFullPathName().toStdString(), "", "here.ondrel", "\xE9t\xE9.ondrel"}, folder);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].argument, "gone.ondrel");
    EXPECT_EQ(files[0].file, folder.getChildFile("gone.ondrel"));
    EXPECT_EQ(CommandLineRefusal(files[0]), "There is no file \"gone.ondrel\".");
    EXPECT_EQ(files[1].file, quoted);
    EXPECT_EQ(files[2].file, relative);
    EXPECT_EQ(CommandLineRefusal(files[2]), "");
    // A Latin-1 name: refused by what it is, whether or not a file of its UTF-8 spelling exists.
    const juce::File shown = folder.getChildFile(juce::CharPointer_UTF8("\xEF\xBF\xBDt\xEF\xBF\xBD.ondrel"));
    EXPECT_EQ(files[3].file, shown);
    EXPECT_FALSE(files[3].nameIsUtf8);
    // The file is created so that the refusal must come from the name's encoding, not from a
    // missing file.
    EXPECT_TRUE(shown.create());
    EXPECT_TRUE(CommandLineRefusal(files[3]).contains("is not valid UTF-8")) << CommandLineRefusal(files[3]);
    folder.deleteRecursively();
}
