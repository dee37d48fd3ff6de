#pragma once

// The desktop's file dialog as a GNOME user meets it: Debian's zenity, unpacked by
// scripts/fetch-zenity, first on this process's PATH (where the program looks for it as a
// dialog opens), and what /proc tells of the zenity processes this process started.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

class ZenityOnPath {
public:
    ZenityOnPath() : _oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        if (!std::filesystem::exists(std::filesystem::path(ONDREL_ZENITY_BIN) / "zenity")) {
            ADD_FAILURE() << ONDREL_ZENITY_BIN "/zenity is missing: scripts/fetch-zenity unpacks it";
            return;
        }
        setenv("PATH", (std::string(ONDREL_ZENITY_BIN) + ":" + _oldPath).c_str(), 1);
        // Quiet on a machine with no accessibility bus or D-Bus session for dconf.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    ~ZenityOnPath() { setenv("PATH", _oldPath.c_str(), 1); }
    ZenityOnPath(const ZenityOnPath&) = delete;
    ZenityOnPath& operator=(const ZenityOnPath&) = delete;

private:
    std::string _oldPath;
};

// A zenity process started by this process: its state letter ('Z' for a zombie, unreaped)
// and its arguments.
struct ZenityChild {
    pid_t pid;
    char state;
    std::vector<std::string> arguments;
};

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The zenity children of every thread of this process, zombies among them.
inline std::vector<ZenityChild> ZenityChildren()
{
    std::vector<ZenityChild> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::istringstream children(ReadWhole(task.path() / "children"));
        for (pid_t pid = 0; children >> pid;) {
            const std::filesystem::path process = "/proc/" + std::to_string(pid);
            // "pid (comm) state ...": the name may hold spaces and parentheses.
            const std::string stat = ReadWhole(process / "stat");
            const size_t end = stat.rfind(')');
            if (end == std::string::npos || stat.size() < end + 3 || ReadWhole(process / "comm") != "zenity\n")
                continue;
            ZenityChild child{pid, stat[end + 2], {}};
            std::istringstream arguments(ReadWhole(process / "cmdline"));
            for (std::string argument; std::getline(arguments, argument, '\0');)
                child.arguments.push_back(argument);
            found.push_back(child);
        }
    }
    return found;
}

// What follows "--filename=" among the arguments; empty when it is not there.
inline std::string FilenameArgument(const ZenityChild& child)
{
    const std::string option = "--filename=";
    for (const std::string& argument : child.arguments)
        if (argument.rfind(option, 0) == 0)
            return argument.substr(option.size());
    return {};
}

// The working folder of this process.
inline std::filesystem::path WorkingFolder()
{
    return std::filesystem::read_symlink("/proc/self/cwd");
}
