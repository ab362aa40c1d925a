// vantrel-sim: serves a simulated 1-Wire network as a DS9097U (DS2480B) or DS9097E adapter on a
// pseudo-terminal, so that Vantrel, vantrel-cli or any other 1-Wire program can be tried without
// hardware. Clients may close the port and open it again; Ctrl+C ends the simulation.

#include "onewire/NetworkFile.h"
#include "onewire/emul/PtyServer.h"
#include "platform/BuildInfo.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

emul::TPtyServer* Running = nullptr;

void OnSignal(int) {
    if (Running)
        Running->Stop();
}

const char* const UsageText =
    "usage: vantrel-sim --adapter DS9097U|DS9097E --network FILE [--link PATH]\n"
    "                   [--latency MS] [--reply-delay MS]\n"
    "Serves the simulated network FILE as the adapter on a pseudo-terminal, prints\n"
    "its path and, with --link, makes the symbolic link PATH point to it.\n"
    "\n"
    "Options:\n"
    "  --adapter DS9097U|DS9097E  the adapter to serve: DS2480B line driver or passive\n"
    "  --network FILE             the simulated network (JSON)\n"
    "  --link PATH                a symbolic link to the pseudo-terminal, removed at the end\n"
    "  --latency MS               every answer comes MS milliseconds late (a USB-serial\n"
    "                             converter's latency)\n"
    "  --reply-delay MS           every answered byte takes MS milliseconds (a slow line)\n"
    "  -h, --help                 show this text\n"
    "  --version                  show the program's version\n";

int Usage(const std::string& Problem) {
    std::cerr << "vantrel-sim: " << Problem << "\n" << UsageText;
    return 2;
}

// Points Link at Target, replacing an older link but never another kind of file.
bool MakeLink(const std::string& Link, const std::string& Target, std::string& Error) {
    struct stat St {};
    if (lstat(Link.c_str(), &St) == 0 && !S_ISLNK(St.st_mode)) {
        Error = Link + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    const std::string Temp = Link + ".vantrel-sim-" + std::to_string(getpid());
    unlink(Temp.c_str());
    if (symlink(Target.c_str(), Temp.c_str()) != 0 || rename(Temp.c_str(), Link.c_str()) != 0) {
        Error = Link + ": " + std::strerror(errno);
        unlink(Temp.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& Link, const std::string& Target) {
    char Buf[4096];
    const ssize_t N = readlink(Link.c_str(), Buf, sizeof Buf - 1);
    if (N > 0 && std::string(Buf, static_cast<size_t>(N)) == Target)
        unlink(Link.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::string Adapter, NetworkFile, Link;
    int Delay = 0, Latency = 0;
    auto Milliseconds = [](const std::string& Value, int& Ms) {
        try {
            size_t End = 0;
            Ms = std::stoi(Value, &End);
            return End == Value.size() && Ms >= 0;
        } catch (...) {
            return false;
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--help" || Arg == "-h") {
            std::cout << UsageText;
            return 0;
        }
        if (Arg == "--version") {
            std::cout << "vantrel-sim " << platform::Version << "\n";
            return 0;
        }
        if (i + 1 >= argc)
            return Usage("missing value after " + Arg);
        const std::string Value = argv[++i];
        if (Arg == "--adapter")
            Adapter = Value;
        else if (Arg == "--network")
            NetworkFile = Value;
        else if (Arg == "--link")
            Link = Value;
        else if (Arg == "--reply-delay" || Arg == "--latency") {
            if (!Milliseconds(Value, Arg == "--latency" ? Latency : Delay))
                return Usage(Arg + " needs milliseconds");
        } else
            return Usage("unknown option " + Arg);
    }
    if (Adapter != "DS9097U" && Adapter != "DS9097E")
        return Usage(Adapter.empty() ? "--adapter is missing" : "unknown adapter " + Adapter);
    if (NetworkFile.empty())
        return Usage("--network is missing");

    const auto Start = std::chrono::steady_clock::now();
    std::string Error;
    auto Net = onewire::LoadNetworkFile(
        NetworkFile,
        [Start] {
            return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - Start)
                                             .count());
        },
        Error);
    if (!Net) {
        std::cerr << "vantrel-sim: " << Error << "\n";
        return 1;
    }
    try {
        auto Emulator = emul::MakeEmulator(Adapter, Net);
        emul::TPtyServer Server(*Emulator);
        Server.ReplyDelayMs = Delay;
        Server.LatencyMs = Latency;
        if (!Link.empty() && !MakeLink(Link, Server.SlavePath(), Error)) {
            std::cerr << "vantrel-sim: " << Error << "\n";
            return 1;
        }
        Running = &Server;
        struct sigaction Sa {};
        Sa.sa_handler = OnSignal;
        sigaction(SIGINT, &Sa, nullptr);
        sigaction(SIGTERM, &Sa, nullptr);
        sigaction(SIGHUP, &Sa, nullptr);
        signal(SIGPIPE, SIG_IGN);

        std::cout << Server.SlavePath() << std::endl;
        std::cerr << "vantrel-sim: " << Adapter << " with " << Net->Chips().size() << " devices on "
                  << Server.SlavePath() << (Link.empty() ? "" : " (" + Link + ")")
                  << "; Ctrl+C ends\n";
        Server.Serve();
        Running = nullptr;
        if (!Link.empty())
            RemoveLink(Link, Server.SlavePath());
    } catch (const std::exception& E) {
        std::cerr << "vantrel-sim: " << E.what() << "\n";
        return 1;
    }
    return 0;
}
