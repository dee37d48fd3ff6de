#pragma once

// Whether a JACK server answers, asked without libjack.
//
// Every client that libjack (jackd2's) opens with no other of the process open starts a
// message thread and gives it about a second to run; on a loaded machine a thread that has
// not run by then is taken as failed ("JackMessageBuffer::Create cannot start thread") and
// its object freed, and when it runs at last it reads that freed object and the process
// dies. That happens with no server running as well, for nothing: the build's edited JUCE
// opens no JACK client to look for devices unless this says a server answers.
//
// jackd listens on /dev/shm/jack_<server>_<uid>_0 (jack_<server>_0 when started with
// JACK_PROMISCUOUS_SERVER), its server named by JACK_DEFAULT_SERVER or "default"; a socket
// left behind by a server that died refuses the connection. PipeWire serves JACK clients
// through its own libjack: its socket answering counts too.
//
// The edited JUCE includes this header: it needs nothing but the system's headers.

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace JackServer {

inline bool SocketAnswers(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int endpoint = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (endpoint < 0)
        return false;
    const bool connected = connect(endpoint, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(endpoint);
    return connected;
}

inline std::string Environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

inline bool Answers()
{
    const std::string server = "/dev/shm/jack_" + Environment("JACK_DEFAULT_SERVER", "default");
    if (SocketAnswers(server + "_" + std::to_string(geteuid()) + "_0") || SocketAnswers(server + "_0"))
        return true;
    const std::string remote = Environment("PIPEWIRE_REMOTE", "pipewire-0");
    if (remote.front() == '/')
        return SocketAnswers(remote);
    const std::string folder = Environment("PIPEWIRE_RUNTIME_DIR", Environment("XDG_RUNTIME_DIR", "").c_str());
    return !folder.empty() && SocketAnswers(folder + "/" + remote);
}

} // namespace JackServer
