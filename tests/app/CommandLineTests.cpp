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

    const std::vector<CommandLineFile> files =
        ResolveCommandLine({"gone.ondrel", quoted.getFullPathName(), "", "here.ondrel"}, folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].argument, "gone.ondrel");
    EXPECT_EQ(files[0].file, folder.getChildFile("gone.ondrel"));
    EXPECT_EQ(files[1].file, quoted);
    EXPECT_EQ(files[2].file, relative);
    folder.deleteRecursively();
}
