#pragma once
// Programs the tests start as a user would: vantrel-sim, and other 1-Wire programs run against it.

#include "support/ProgramCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel::test {

// A program running with its standard output on a pipe (standard error discarded); killed at
// the end if still running.
struct TProcess {
    explicit TProcess(std::vector<std::string> Args) {
        std::vector<char*> Argv;
        for (auto& A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        int Out[2];
        EXPECT_EQ(pipe(Out), 0);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ), 0)
            << Args[0];
        posix_spawn_file_actions_destroy(&Actions);
        close(Out[1]);
        Stdout = Out[0];
    }
    ~TProcess() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        close(Stdout);
    }
    // The first line the program prints (vantrel-sim: the pty's path).
    std::string FirstLine() {
        std::string Line;
        char C;
        pollfd P{Stdout, POLLIN, 0};
        while (poll(&P, 1, 5000) > 0 && read(Stdout, &C, 1) == 1 && C != '\n')
            Line += C;
        return Line;
    }
    // Everything the program prints until it ends or TimeoutMs have passed.
    std::string Output(int TimeoutMs = 30000) {
        std::string Text;
        char Buf[4096];
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                End - std::chrono::steady_clock::now());
            pollfd P{Stdout, POLLIN, 0};
            if (Left.count() <= 0 || poll(&P, 1, static_cast<int>(Left.count())) <= 0)
                break;
            const ssize_t N = read(Stdout, Buf, sizeof Buf);
            if (N <= 0)
                break;
            Text.append(Buf, static_cast<size_t>(N));
        }
        return Text;
    }
    int Interrupt() {
        kill(Pid, SIGINT);
        return Wait();
    }
    int Wait() {
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Pid = -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    pid_t Pid = -1;
    int Stdout = -1;
};

// vantrel-sim with Args.
struct TSimProcess : TProcess {
    explicit TSimProcess(std::vector<std::string> Args) : TProcess(WithProgram(std::move(Args))) {}
    static std::vector<std::string> WithProgram(std::vector<std::string> Args) {
        std::vector<std::string> Command = ProgramCommand(VANTREL_SIM);
        Command.insert(Command.end(), Args.begin(), Args.end());
        return Command;
    }
};

} // namespace vantrel::test
