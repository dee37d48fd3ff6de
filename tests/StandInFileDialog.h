#pragma once

// A stand-in for the desktop's file dialog, first on PATH as "zenity" while it lives, in a
// C locale with no WINDOWID of the process's own. Each run records its arguments (one a
// line), working folder, environment and process id, then waits for the test's answer
// (the bytes it prints, then it exits with success, or a long answer printed piece by
// piece) or to be killed. It leaves a process of its own behind, as a dialog's helper may,
// that only the end of its group ends, and records the descriptors that one holds.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class StandInFileDialog {
public:
    StandInFileDialog()
        : _folder(std::filesystem::temp_directory_path() / ("ondrel-stand-in-dialog-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(_folder);
        std::filesystem::create_directories(_folder);
        const std::filesystem::path script = _folder / "zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d='" << _folder.string() << "'\n"
                                 "printf '%s\\n' \"$@\" > \"$d/arguments\"\n"
                                 "pwd > \"$d/folder\"\n"
                                 "env > \"$d/environment\"\n"
                                 "sleep 1000 &\n"
                                 "echo $! > \"$d/helper\"\n"
                                 // Its own descriptors that an exec keeps, which the helper got:
                                 // listed from a subshell, whose pipe to it is left out.
                                 "list=$(cd /proc/$$/fd && for n in *; do\n"
                                 "  [ -e \"$n\" ] && ! [ \"$n\" -ef /proc/self/fd/1 ] || continue\n"
                                 "  f=0; while read -r key value; do [ \"$key\" = flags: ] && f=$value; done < /proc/$$/fdinfo/$n\n"
                                 "  [ $((0$f & 02000000)) -eq 0 ] && echo \"$n $(readlink \"$n\")\"\n"
                                 "done)\n"
                                 "printf '%s\\n' \"$list\" > \"$d/descriptors\"\n"
                                 "echo $$ >> \"$d/started\"\n"
                                 // Woken by a line for each answer the test gives.
                                 "while [ ! -e \"$d/answer\" ] && [ ! -e \"$d/pieces\" ]; do read -r _ < \"$d/wake\"; done\n"
                                 "if [ -e \"$d/pieces\" ]; then\n"
                                 "  n=$(cat \"$d/pieces\"); rm \"$d/pieces\"\n"
                                 "  piece=$(head -c 4096 /dev/zero | tr '\\0' a)\n"
                                 "  i=0\n"
                                 "  while [ $i -lt $n ]; do\n"
                                 "    printf %s \"$piece\"\n"
                                 "    i=$((i + 1)); echo $i > \"$d/written\"\n"
                                 "  done\n"
                                 "  exit 0\n"
                                 "fi\n"
                                 "cat \"$d/answer\"; rm \"$d/answer\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Held open for reading and writing, so that neither side's open waits for the other
        // and a line written before the stand-in reads stays until it does.
        mkfifo((_folder / "wake").c_str(), 0600);
        _wake = open((_folder / "wake").c_str(), O_RDWR | O_CLOEXEC);
        for (const char* name : variables)
            if (const char* value = std::getenv(name))
                _saved.emplace(name, value);
        setenv("PATH", (_folder.string() + ":" + (_saved.count("PATH") ? _saved["PATH"] : "")).c_str(), 1);
        setenv("LANG", "C", 1);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "WINDOWID"})
            unsetenv(name);
    }
    ~StandInFileDialog()
    {
        close(_wake);
        for (const char* name : variables)
            if (auto saved = _saved.find(name); saved != _saved.end())
                setenv(name, saved->second.c_str(), 1);
            else
                unsetenv(name);
        std::filesystem::remove_all(_folder);
    }
    StandInFileDialog(const StandInFileDialog&) = delete;
    StandInFileDialog& operator=(const StandInFileDialog&) = delete;

    int Starts() const { return static_cast<int>(Lines("started").size()); }
    pid_t Pid() const { return std::stoi(Lines("started").back()); }
    pid_t HelperPid() const { return std::stoi(Lines("helper").back()); }
    // Joined with "|".
    std::string Arguments() const
    {
        std::string joined;
        for (const std::string& argument : Lines("arguments"))
            joined += (joined.empty() ? "" : "|") + argument;
        return joined;
    }
    std::vector<std::string> Environment() const { return Lines("environment"); }
    std::string Folder() const { return Lines("folder").at(0); }
    // The helper's open descriptors, each with what it refers to ("pipe:[...]", a path).
    std::map<int, std::string> HelperDescriptors() const
    {
        std::map<int, std::string> descriptors;
        for (const std::string& line : Lines("descriptors"))
            descriptors[std::stoi(line)] = line.substr(std::min(line.size(), line.find(' ') + 1));
        return descriptors;
    }
    void Answer(const std::string& bytes) const
    {
        const std::string answer = (_folder / "answer").string();
        std::ofstream(answer + ".new", std::ios::binary) << bytes;
        std::rename((answer + ".new").c_str(), answer.c_str());
        Wake();
    }
    // An answer of `pieces` times 4096 bytes, written one piece after another as the
    // reader makes room in the pipe.
    void AnswerInPieces(int pieces) const
    {
        const std::string file = (_folder / "pieces").string();
        std::ofstream(file + ".new") << pieces;
        std::rename((file + ".new").c_str(), file.c_str());
        Wake();
    }
    // The bytes of such an answer written so far.
    size_t Written() const
    {
        const std::vector<std::string> lines = Lines("written");
        return lines.empty() ? 0 : std::stoul(lines.back()) * 4096;
    }

    // Whether the process is gone and reaped: a zombie keeps its entry until then.
    static bool Gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }
    // Whether a process that is not the caller's child has ended: whoever took it over reaps it.
    static bool Ended(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name = stat.rfind(')');
        return stat.empty() || (name != std::string::npos && stat.compare(name, 4, ") Z ") == 0);
    }

private:
    void Wake() const { [[maybe_unused]] const ssize_t written = write(_wake, "\n", 1); }

    static constexpr const char* variables[] = {"PATH", "LANG", "LC_ALL", "LC_CTYPE", "WINDOWID"};

    std::vector<std::string> Lines(const char* name) const
    {
        std::ifstream in(_folder / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }

    std::filesystem::path _folder;
    std::map<std::string, std::string> _saved;
    int _wake = -1;
};
