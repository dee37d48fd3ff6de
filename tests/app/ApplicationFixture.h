#pragma once

// The application object in this process on a private X server, in folders of the test's
// own, with no audio device and the welcome window switched off; and a way to find a
// window's parts.

#include "../GuiTest.h"
#include "app/OndrelApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The application object in this process, in folders of the test's own, with no audio
// device and the welcome window switched off.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getChildFile("ondrel-window-tests-" + juce::String(getpid()));
        _folder.deleteRecursively();
        const juce::File config = _folder.getChildFile("config");
        config.getChildFile("Ondrel").createDirectory();
        config.getChildFile("Ondrel/Ondrel.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"showWelcomeWindow\" val=\"0\"/>\n</PROPERTIES>\n");
        setenv("HOME", _folder.getChildFile("home").getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", _folder.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        // No JACK server answers to this name, and these machines have no ALSA device.
        setenv("JACK_DEFAULT_SERVER", ("ondrel-window-tests-" + juce::String(getpid())).toRawUTF8(), 1);
        BeforeStart();
        _application = std::make_unique<OndrelApplication>();
        _application->initialise({});
    }
    void TearDown() override
    {
        // A test may have ended the program itself, as its main function does after a quit.
        if (_application) {
            _application->shutdown();
            _application.reset();
        }
        _folder.deleteRecursively();
    }

    // What a test wants in place before the program starts, in the folders and under the
    // server name set up for it.
    virtual void BeforeStart() {}

    std::unique_ptr<OndrelApplication> _application;

private:
    juce::File _folder;
};

template <typename Type>
Type* FindChild(juce::Component& parent)
{
    for (juce::Component* child : parent.getChildren())
        if (auto* found = dynamic_cast<Type*>(child))
            return found;
    return nullptr;
}

// The first top-level window of a kind, or null.
template <typename Type>
Type* FindWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* found = dynamic_cast<Type*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            return found;
    return nullptr;
}

} // namespace
