/*
 * Checks that the crash probe leaves a readable dump and dies by the expected signal. For each
 * case the test forks a child. The child moves into a fresh folder, switches off the sanitizers'
 * signal handling and execs the probe with the case's mode. The parent waits for the child and
 * requires death by the case's signal. It then reads Ondrel.dmp from that folder and looks for the
 * signal name, a thread line and a backtrace.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct CrashCase {
    const char* mode;
    int signal;
    const char* name;
    // Lets gtest print a case by its mode.
    friend void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.mode; }
};

class CrashDumpTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashDumpTest, LeavesADumpAndEndsByTheSignal)
{
    const CrashCase& crash = GetParam();
    // The process id keeps concurrent runs of the test out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("ondrel-crash-" + std::string(crash.mode) + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(101);
        // The sanitizers' own handlers would take the signal first.
        setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0", 1);
        setenv("UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0", 1);
        execl(ONDREL_CRASH_PROBE, ONDREL_CRASH_PROBE, crash.mode, static_cast<char*>(nullptr));
        _exit(102);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), crash.signal);

    std::ifstream in(folder / "Ondrel.dmp");
    std::stringstream dump;
    dump << in.rdbuf();
    const std::string text = dump.str();
    EXPECT_NE(text.find(std::string("signal: ") + crash.name), std::string::npos) << text;
    EXPECT_NE(text.find("thread: "), std::string::npos) << text;
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos) << text;
    fs::remove_all(folder);
}

// The name generator makes each instance's name its mode, such as "overflow", which also ends by
// SIGSEGV.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashDumpTest,
                         testing::Values(CrashCase{"pointer", SIGSEGV, "SIGSEGV"}, CrashCase{"overflow", SIGSEGV, "SIGSEGV"},
                                         CrashCase{"abort", SIGABRT, "SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.mode); });

} // namespace
