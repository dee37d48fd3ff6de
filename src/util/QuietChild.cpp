/*
 * Starts a helper program through posix_spawnp with its standard streams on /dev/null, every
 * descriptor above stderr closed, no signal blocked and every signal at its default action, and
 * optionally in a new session.
 */
#include "util/QuietChild.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

pid_t StartQuietChild(const std::vector<std::string>& arguments, bool ownSession)
{
    // An empty list has no program name to put in argv[0], so nothing starts.
    if (arguments.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The order matters: stdout is opened on /dev/null first, then stderr becomes a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these two settings, the child would keep the caller's blocked signals and any it
    // ignores.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              (ownSession ? POSIX_SPAWN_SETSID : 0));
    pid_t child = -1;
    // Any nonzero return leaves -1, the failure value the header promises.
    if (posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}
