#pragma once
// A simulated network served by an emulated serial adapter on a pty, with a clock the test moves.

#include "onewire/SimulatedNetwork.h"
#include "onewire/emul/PtyServer.h"

#include <atomic>
#include <memory>
#include <string>

namespace vantrel::test {

struct TSerialRig {
    // The network runs on the rig's own clock, or on Clock (e.g. the event pump the device lists
    // wait on; it only moves while the test thread waits, never while the emulator works).
    explicit TSerialRig(const std::string& AdapterName, onewire::TTickClock Clock = {})
        : Adapter(AdapterName) {
        if (!Clock)
            Clock = [this] { return Ms.load(); };
        Net = std::make_shared<onewire::TSimulatedNetwork>(std::move(Clock));
    }
    // Starts serving; add the chips first.
    void Start() { Emu = std::make_unique<emul::TEmulatorThread>(Adapter, Net); }
    const std::string& Path() const { return Emu->Path(); }
    template <class F> auto Locked(F&& Fn) { return Emu->Locked(std::forward<F>(Fn)); }
    emul::TPtyServer& Pty() { return Emu->Pty(); }

    std::string Adapter;
    std::atomic<uint32_t> Ms{1000};
    std::shared_ptr<onewire::TSimulatedNetwork> Net;
    std::unique_ptr<emul::TEmulatorThread> Emu;
};

} // namespace vantrel::test
