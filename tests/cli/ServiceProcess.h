#pragma once
// A running "vantrel-cli monitor" as its users start it: a child process with its own
// environment, whose standard output the test reads line by line.

#include "support/ProgramCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel::test {

class TService {
public:
    // Env: NAME=VALUE entries that replace those of the test's environment (LC_ALL and
    // LC_MESSAGES are left out of it).
    explicit TService(const std::vector<std::string>& Args,
                      const std::vector<std::string>& Env = {}) {
        int Out[2], Err[2];
        EXPECT_EQ(::pipe(Out), 0);
        EXPECT_EQ(::pipe(Err), 0);
        std::vector<std::string> Command = ProgramCommand(VANTREL_CLI);
        Command.insert(Command.end(), Args.begin(), Args.end());
        std::vector<char*> Argv;
        for (std::string& A : Command)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        // Russian, the language of the journal texts the tests look for, unless Env says otherwise.
        Own = {"LANG=ru_RU.UTF-8"};
        Own.insert(Own.end(), Env.begin(), Env.end());
        const auto Name = [](const std::string& E) { return E.substr(0, E.find('=')); };
        std::vector<char*> Envp;
        for (char** E = environ; *E; ++E) {
            const std::string Inherited = Name(*E);
            if (Inherited != "LC_ALL" && Inherited != "LC_MESSAGES" &&
                std::none_of(Own.begin(), Own.end(),
                             [&](const std::string& O) { return Name(O) == Inherited; }))
                Envp.push_back(*E);
        }
        for (std::string& E : Own)
            if (std::none_of(Own.begin(), Own.end(), [&](const std::string& Later) {
                    return &Later > &E && Name(Later) == Name(E);
                }))
                Envp.push_back(E.data());
        Envp.push_back(nullptr);
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(Out[1], 1);
            ::dup2(Err[1], 2);
            ::execve(Argv[0], Argv.data(), Envp.data());
            ::_exit(127);
        }
        ::close(Out[1]);
        ::close(Err[1]);
        OutFd = Out[0];
        ErrFd = Err[0];
    }
    ~TService() {
        if (Pid > 0 && !Ended) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        ::close(OutFd);
        ::close(ErrFd);
    }
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    // The next line of output; empty when none came within TimeoutMs or the output ended.
    std::string NextLine(int TimeoutMs = 20000) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            if (const size_t At = Buffer.find('\n'); At != std::string::npos) {
                std::string Line = Buffer.substr(0, At);
                Buffer.erase(0, At + 1);
                return Line;
            }
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                End - std::chrono::steady_clock::now());
            pollfd P{OutFd, POLLIN, 0};
            char Chunk[4096];
            if (Left.count() <= 0 || ::poll(&P, 1, static_cast<int>(Left.count())) <= 0)
                return {};
            const ssize_t N = ::read(OutFd, Chunk, sizeof Chunk);
            if (N <= 0)
                return {};
            Buffer.append(Chunk, static_cast<size_t>(N));
        }
    }
    // Reads lines until one holds Text; false when none did within TimeoutMs.
    bool WaitFor(const std::string& Text, int TimeoutMs = 20000) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                End - std::chrono::steady_clock::now());
            if (Left.count() <= 0)
                return false;
            const std::string Line = NextLine(static_cast<int>(Left.count()));
            if (Line.empty())
                return false;
            Seen.push_back(Line);
            if (Line.find(Text) != std::string::npos)
                return true;
        }
    }
    void Signal(int Number) { ::kill(Pid, Number); }
    // The exit status, or -1 when it did not exit normally.
    int Wait() {
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        Ended = true;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    std::string Errors() {
        std::string All;
        char Chunk[4096];
        for (ssize_t N; (N = ::read(ErrFd, Chunk, sizeof Chunk)) > 0;)
            All.append(Chunk, static_cast<size_t>(N));
        return All;
    }
    pid_t Id() const { return Pid; }
    std::vector<std::string> Seen; // the lines WaitFor() read

private:
    std::vector<std::string> Own; // the environment's entries the test sets
    pid_t Pid = -1;
    int OutFd = -1, ErrFd = -1;
    bool Ended = false;
    std::string Buffer;
};

} // namespace vantrel::test
