#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(CommandLine, PathsWithBlanksQuotesRelativeAndMissing)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("ondrel-command-line-" + juce::String(getpid()));
    folder.deleteRecursively();
    folder.getChildFile("my \"best\" patches").createDirectory();
    const juce::File quoted = folder.getChildFile("my \"best\" patches/a b.ondrel");
    const juce::File relative = folder.getChildFile("here.ondrel");
    quoted.create();
    relative.create();

    const CommandLineFiles files =
        ResolveCommandLine({quoted.getFullPathName(), "here.ondrel", "", "gone.ondrel"}, folder);
    ASSERT_EQ(files.existing.size(), 2);
    EXPECT_EQ(files.existing[0], quoted);
    EXPECT_EQ(files.existing[1], relative);
    EXPECT_EQ(files.missing, juce::StringArray("gone.ondrel"));
    folder.deleteRecursively();
}
