// What the program finds in its own folder. This test program is built into the
// program's folder, so that the paths resolve as they do for the program.

#include "editor/NodeReference.h"
#include "editor/OndrelEditorComponent.h"

#include <gtest/gtest.h>

TEST(ProgramFolder, HelpOpensAPageThatIsThere)
{
    const juce::URL address = OndrelEditorComponent::HelpAddress("Osc");
    if (!address.isLocalFile())
        GTEST_SKIP() << "help opens the online documentation: " << address.toString(true);
    const juce::File page = address.getLocalFile();
    EXPECT_EQ(page, juce::File(ONDREL_PROGRAM).getParentDirectory().getChildFile(NodeReferencePath));
    ASSERT_TRUE(page.existsAsFile()) << page.getFullPathName();
    EXPECT_EQ(address.getAnchorString(), "#osc");
    EXPECT_TRUE(page.loadFileAsString().contains("<section id=\"osc\">"));
}
