#pragma once
// A mosquitto broker on a free loopback port, for benchmarks that publish to a live one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace vantrel::bench {

inline int FreeLoopbackPort() {
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
    close(Fd);
    return ntohs(A.sin_port);
}

// Runs for as long as the object lives; Running() is false when mosquitto is not installed.
class TBrokerProcess {
public:
    TBrokerProcess() : Port(FreeLoopbackPort()) {
        std::string PortText = std::to_string(Port);
        char* Argv[] = {const_cast<char*>("mosquitto"), const_cast<char*>("-p"), PortText.data(),
                        nullptr};
        posix_spawn_file_actions_t Quiet;
        posix_spawn_file_actions_init(&Quiet);
        posix_spawn_file_actions_addopen(&Quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&Pid, "mosquitto", &Quiet, nullptr, Argv, environ) != 0 &&
            posix_spawn(&Pid, "/usr/sbin/mosquitto", &Quiet, nullptr, Argv, environ) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&Quiet);
    }
    ~TBrokerProcess() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    TBrokerProcess(const TBrokerProcess&) = delete;
    TBrokerProcess& operator=(const TBrokerProcess&) = delete;
    bool Running() const { return Pid > 0; }
    const int Port;

private:
    pid_t Pid = -1;
};

} // namespace vantrel::bench
