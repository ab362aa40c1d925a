#pragma once
// Serves an emulated adapter on the master side of a pseudo-terminal: a program opens the slave
// side as if it were the adapter's serial port. A break cannot cross a pty: a new client opening
// the port counts as one, and the slave's changes of its line settings (reported to the master in
// packet mode) go to the emulator, which decides whether a change was one. Setting the same line
// again, as some clients do before every write, changes nothing. A client's flush drops what it
// wrote and the emulator has not read yet; the emulator reads at once to keep that rare, and is
// told of every flush. Faults can be switched on for tests: no answers, garbled answers, slow
// answers, the pty disappearing.

#include "onewire/emul/AdapterEmulator.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel::emul {

class TPtyServer {
public:
    // Creates the pty; throws std::runtime_error with the system's reason.
    explicit TPtyServer(TAdapterEmulator& Emulator);
    ~TPtyServer();
    TPtyServer(const TPtyServer&) = delete;
    TPtyServer& operator=(const TPtyServer&) = delete;

    const std::string& SlavePath() const { return Slave; }
    // Serves until Stop(); clients may close and reopen the port meanwhile.
    void Serve();
    // Both may be called from any thread (Stop also from a signal handler).
    void Stop();
    void Vanish();

    // Faults.
    std::atomic<bool> Mute{false};
    std::atomic<bool> Garbage{false};
    std::atomic<int> ReplyDelayMs{0}; // per answered byte: a slow baud rate
    std::atomic<int> LatencyMs{0};    // per answer: a USB-serial converter's latency
    std::atomic<int> AnswersLeft{-1}; // the pty disappears after this many more answers

    // Held while the emulator and its network work; take it to look at or change them.
    std::mutex Mutex;
    // Traffic, counted under Mutex: a round trip is a burst of host bytes after an answer;
    // Breaks counts line changes the emulator took for a break.
    uint64_t RoundTrips = 0;
    uint64_t BytesIn = 0;
    uint64_t BytesOut = 0;
    uint64_t Breaks = 0;
    void ResetCounters();

private:
    bool WaitForClient();
    bool HandleWake();
    void LineSettingsChanged();
    void Answer(const uint8_t* Data, size_t Count);
    bool Sleep(int Ms);

    TAdapterEmulator& Emu;
    int Master = -1;
    int Wake = -1;
    int Watch = -1;
    std::string Slave;
    std::atomic<bool> Stopping{false};
    std::atomic<bool> Vanishing{false};
    // The slave's line as last seen: rate and character format.
    uint32_t LineBaud = 9600;
    unsigned LineFormat = 0;
    bool AnsweredSinceInput = true;
};

// An emulator with its network, served on a pty by a thread of its own (tests, benchmarks).
class TEmulatorThread {
public:
    TEmulatorThread(const std::string& Adapter,
                    std::shared_ptr<onewire::TSimulatedNetwork> Network);
    ~TEmulatorThread();
    TEmulatorThread(const TEmulatorThread&) = delete;
    TEmulatorThread& operator=(const TEmulatorThread&) = delete;

    const std::string& Path() const { return Server->SlavePath(); }
    TPtyServer& Pty() { return *Server; }
    TAdapterEmulator& Emulator() { return *Emu; }
    onewire::TSimulatedNetwork& Network() { return Emu->Network(); }
    // Runs F with the emulator held still.
    template <class F> auto Locked(F&& Fn) {
        std::lock_guard<std::mutex> Lock(Server->Mutex);
        return Fn();
    }
    // The pty disappears, as an unplugged USB adapter does.
    void Kill() { Server->Vanish(); }

private:
    std::unique_ptr<TAdapterEmulator> Emu;
    std::unique_ptr<TPtyServer> Server;
    std::thread Thread;
};

} // namespace vantrel::emul
