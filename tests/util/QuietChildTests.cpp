#include "util/QuietChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line of /proc/<pid>/status that starts so, without its name.
std::string StatusLine(pid_t pid, const std::string& name)
{
    const std::string status = ReadWhole("/proc/" + std::to_string(pid) + "/status");
    const size_t start = status.find("\n" + name + ":\t");
    return start == std::string::npos ? "" : status.substr(start + name.size() + 3,
                                                           status.find('\n', start + 1) - start - name.size() - 3);
}

} // namespace

// A helper started from the program holds no descriptor of it (a socket of the audio
// server's would stay open as long as a browser runs), reads and writes /dev/null, starts
// with no signal blocked or ignored whatever the program had, and leads a session of its
// own when asked.
TEST(QuietChild, TakesOnlyNullStreamsAndFreshSignals)
{
    const int inherited = open("/dev/zero", O_RDONLY); // not closed on exec
    ASSERT_GE(inherited, 0);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    struct sigaction ignore = {}, oldAction;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &oldAction);

    const pid_t child = StartQuietChild({"sleep", "60"}, true);

    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGHUP, &oldAction, nullptr);
    close(inherited);
    ASSERT_GT(child, 0);
    // Once it sleeps, what it holds is what it was given.
    for (int tries = 0; tries < 500 && StatusLine(child, "State").rfind("S", 0) != 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::map<std::string, std::string> descriptors;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd"))
        descriptors[entry.path().filename().string()] = fs::read_symlink(entry.path()).string();
    EXPECT_EQ(descriptors, (std::map<std::string, std::string>{{"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}}));
    EXPECT_EQ(StatusLine(child, "SigBlk"), "0000000000000000");
    // Of the signals below the real-time ones; the C library keeps two of those for itself.
    EXPECT_EQ(std::stoull(StatusLine(child, "SigIgn"), nullptr, 16) & 0x7fffffff, 0u) << StatusLine(child, "SigIgn");
    EXPECT_EQ(getsid(child), child);

    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

TEST(QuietChild, AProgramThatIsNotOnPathDoesNotStart)
{
    EXPECT_EQ(StartQuietChild({"ondrel-no-such-program"}, false), -1);
    EXPECT_EQ(StartQuietChild({}, false), -1);
}
