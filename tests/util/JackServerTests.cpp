/*
 * Checks JackServer::Answers against real Unix sockets placed where a JACK server would listen. It
 * covers three paths: the jackd path under /dev/shm built from the server name and effective user
 * id, the same path without the user id, and PipeWire's pipewire-0 under the runtime directory.
 * Socket binds and listens until Close, after which its file stays behind, as a dead server's
 * would. Environment records each variable before its first change and restores them all on
 * destruction. Answers must be true only while a socket listens at the path for the current server
 * name.
 */
#include "util/JackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A server's socket: listening until Close(), then left behind as by a server that died.
class Socket {
public:
    explicit Socket(std::string path) : _path(std::move(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte is left free, so the zeroed address keeps sun_path terminated.
        _path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        _listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // EXPECT rather than ASSERT, since this runs in a constructor; a failed bind is reported
        // with its path and the test goes on.
        EXPECT_EQ(bind(_listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << _path;
        EXPECT_EQ(listen(_listening, 4), 0) << _path;
    }
    ~Socket()
    {
        Close();
        // Removes the file after closing, so a later Socket can bind the same path; bind fails on
        // an existing file.
        unlink(_path.c_str());
    }
    void Close()
    {
        if (_listening >= 0)
            close(_listening);
        _listening = -1;
    }

private:
    std::string _path;
    int _listening = -1;
};

// The environment as a test sets it, put back as it was afterwards.
class Environment {
public:
    ~Environment()
    {
        for (const auto& [name, value] : _before)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first Set of a name records its value, so the destructor restores what was
        // there before the test, not a value set in between.
        if (!_before.count(name)) {
            const char* before = std::getenv(name.c_str());
            _before[name] = before ? std::optional<std::string>(before) : std::nullopt;
        }
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> _before;
};

} // namespace

// A server answers on the socket jackd or PipeWire listens on for this user and server name;
// a socket left behind by a server that died, or one of another server name, does not.
TEST(JackServer, AnswersOnlyWhereAServerListens)
{
    // The process id keeps concurrent runs from sharing a server name or runtime directory.
    const std::string name = "ondrel-jack-server-test-" + std::to_string(getpid());
    const fs::path runtime = fs::temp_directory_path() / name;
    fs::create_directories(runtime);
    Environment environment;
    environment.Set("JACK_DEFAULT_SERVER", name);
    environment.Set("XDG_RUNTIME_DIR", runtime.string());
    // Cleared so that settings from the surrounding session take no part in the lookups tested
    // here.
    environment.Set("PIPEWIRE_RUNTIME_DIR", std::nullopt);
    environment.Set("PIPEWIRE_REMOTE", std::nullopt);
    // With a process id of 1234 and a user id of 1000, this is
    // "/dev/shm/jack_ondrel-jack-server-test-1234_1000_0".
    const std::string jackd = "/dev/shm/jack_" + name + "_" + std::to_string(geteuid()) + "_0";

    EXPECT_FALSE(JackServer::Answers()) << "nothing listens";
    struct Case {
        std::string what, path;
    };
    for (const Case& listening : {Case{"jackd", jackd},
                                  Case{"jackd with JACK_PROMISCUOUS_SERVER", "/dev/shm/jack_" + name + "_0"},
                                  Case{"PipeWire", (runtime / "pipewire-0").string()}}) {
        SCOPED_TRACE(listening.what);
        Socket socket(listening.path);
        EXPECT_TRUE(JackServer::Answers());
        socket.Close();
        EXPECT_FALSE(JackServer::Answers()) << "a socket left behind";
    }
    {
        Socket socket(jackd);
        // The socket still listens at the old name's path; only the server name looked up changes.
        environment.Set("JACK_DEFAULT_SERVER", name + "-other");
        EXPECT_FALSE(JackServer::Answers()) << "another server's socket";
        environment.Set("JACK_DEFAULT_SERVER", name);
    }
    {
        const fs::path remote = runtime / "elsewhere";
        Socket socket(remote.string());
        // A socket in the runtime directory under another file name is not found until
        // PIPEWIRE_REMOTE names its path.
        EXPECT_FALSE(JackServer::Answers());
        environment.Set("PIPEWIRE_REMOTE", remote.string());
        EXPECT_TRUE(JackServer::Answers()) << "PIPEWIRE_REMOTE names it";
    }
    fs::remove_all(runtime);
}
