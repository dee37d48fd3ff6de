#include "app/CpuLoadText.h"
#include "app/ExampleMenu.h"
#include "app/Settings.h"
#include "editor/FileDialogFolder.h"
#include "util/XdgFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// The variables as they were, put back at the end of the scope.
class SavedVariables {
public:
    SavedVariables(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (const char* value = std::getenv(name))
                _saved[name] = value;
            else
                _saved[name] = std::nullopt;
    }
    ~SavedVariables()
    {
        for (const auto& [name, value] : _saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> _saved;
};

} // namespace

// XDG_CONFIG_HOME and XDG_DATA_HOME are read as UTF-8, as every path here is. One that is
// unset, empty, relative (the XDG rules ignore it) or not UTF-8 gives the default under HOME.
TEST(Settings, TheSettingsAndTheExamplesLiveInTheXdgFoldersReadAsUtf8)
{
    const SavedVariables saved{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    const std::string home = "/home/Zo\xC3\xAB";
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* name;
        std::optional<std::string> value; // of both variables
        bool used;
    };
    const Case cases[] = {
        {"UTF-8 beyond ASCII", "/home/Jos\xC3\xA9/xdg", true},
        {"an absolute ASCII path", "/srv/xdg", true},
        {"Latin-1", "/home/Jos\xE9/xdg", false},
        {"empty", "", false},
        {"unset", std::nullopt, false},
        {"relative", "Jos\xC3\xA9/xdg", false},
    };
    for (const Case& c : cases) {
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            if (c.value)
                setenv(variable, c.value->c_str(), 1);
            else
                unsetenv(variable);
        }
        const std::string config = c.used ? *c.value : home + "/.config";
        const std::string data = c.used ? *c.value : home + "/.local/share";
        EXPECT_EQ(Settings::Options().getDefaultFile().getFullPathName(),
                  juce::String::fromUTF8((config + "/Ondrel/Ondrel.settings").c_str()))
            << c.name;
        const std::vector<juce::File> examples = ExampleMenu::DefaultFolders();
        ASSERT_FALSE(examples.empty());
        EXPECT_EQ(examples.front().getFullPathName(), juce::String::fromUTF8((data + "/ondrel/examples").c_str()))
            << c.name;
    }
}

// A HOME that is set and usable names the home folder. One that is empty, relative or not
// UTF-8 is passed over for the user's entry in the password file: the settings, the
// examples and the file association all take that one folder, spelled in its own bytes.
TEST(Settings, AHomeThatIsEmptyOrNotUtf8GivesWayToThePasswordFile)
{
    const SavedVariables saved{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string own = user->pw_dir;
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::string used;
    };
    const Case cases[] = {
        {"UTF-8 beyond ASCII", "/home/Zo\xC3\xAB", "/home/Zo\xC3\xAB"},
        {"the root folder", "/", ""},
        {"empty", "", own},
        {"unset", std::nullopt, own},
        {"relative", "Zo\xC3\xAB", own},
        {"Latin-1", "/home/Zo\xEB", own},
    };
    for (const Case& c : cases) {
        if (c.home)
            setenv("HOME", c.home->c_str(), 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(XdgFolder("XDG_CONFIG_HOME", ".config"), c.used + "/.config") << c.name;
        EXPECT_EQ(XdgFolder("XDG_DATA_HOME", ".local/share"), c.used + "/.local/share") << c.name;
        EXPECT_EQ(Settings::Options().getDefaultFile().getFullPathName(),
                  juce::String::fromUTF8((c.used + "/.config/Ondrel/Ondrel.settings").c_str()))
            << c.name;
        EXPECT_EQ(ExampleMenu::DefaultFolders().front().getFullPathName(),
                  juce::String::fromUTF8((c.used + "/.local/share/ondrel/examples").c_str()))
            << c.name;
        // With no Documents folder there, the file dialog starts in the same home.
        const std::string home = c.used.empty() ? "/" : c.used;
        if (std::filesystem::is_directory(home) && !std::filesystem::exists(c.used + "/Documents"))
            EXPECT_EQ(FileDialogFolder().getFullPathName(), juce::String::fromUTF8(home.c_str())) << c.name;
    }
}

TEST(Settings, ClosingTheAudioSettingsWritesTheDeviceStateAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("ondrel-settings-" + juce::String(getpid()));
    folder.deleteRecursively();
    setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    juce::PropertiesFile settings(Settings::Options());
    unsetenv("XDG_CONFIG_HOME");

    // A state naming a device type that does not exist: nothing opens, the state is kept.
    juce::AudioDeviceManager devices;
    const auto state = juce::parseXML(R"(<DEVICESETUP deviceType="Nowhere" audioOutputDeviceName="none"/>)");
    devices.initialise(0, 2, state.get(), false);
    std::make_unique<Settings::AudioSettingsContent>(devices, settings).reset();
    const juce::File file = folder.getChildFile("Ondrel/Ondrel.settings");
    ASSERT_TRUE(file.existsAsFile());
    juce::PropertiesFile reread(file, Settings::Options());
    const auto stored = reread.getXmlValue(Settings::audioDeviceState);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getStringAttribute("deviceType"), "Nowhere");
    folder.deleteRecursively();
}

TEST(Settings, CpuLabelTextInWholePercent)
{
    EXPECT_EQ(CpuLoadText(true, 0.0), "CPU: 0%");
    EXPECT_EQ(CpuLoadText(true, 0.126), "CPU: 13%");
    EXPECT_EQ(CpuLoadText(true, 1.7), "CPU: 100%");
    EXPECT_EQ(CpuLoadText(false, 0.5), "No audio device");
}
