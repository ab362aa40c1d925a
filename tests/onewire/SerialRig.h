#pragma once
// A simulated network served by an emulated serial adapter on a pty, with a clock the test moves.

#include "onewire/SimulatedNetwork.h"
#include "onewire/emul/PtyServer.h"

#include <atomic>
#include <memory>
#include <string>

namespace vantrel::test {

struct SerialRig {
    explicit SerialRig(const std::string& AdapterName) : Adapter(AdapterName) {
        Net = std::make_shared<onewire::SimulatedNetwork>([this] { return Ms.load(); });
    }
    // Starts serving; add the chips first.
    void Start() { Emu = std::make_unique<emul::EmulatorThread>(Adapter, Net); }
    const std::string& Path() const { return Emu->Path(); }
    template <class F> auto Locked(F&& Fn) { return Emu->Locked(std::forward<F>(Fn)); }
    emul::PtyServer& Pty() { return Emu->Pty(); }

    std::string Adapter;
    std::atomic<uint32_t> Ms{1000};
    std::shared_ptr<onewire::SimulatedNetwork> Net;
    std::unique_ptr<emul::EmulatorThread> Emu;
};

} // namespace vantrel::test
