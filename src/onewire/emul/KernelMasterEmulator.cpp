/*
 * Decodes each request datagram, runs its commands on the simulated bus of the addressed master
 * and queues encoded replies in Out, which Receive hands out one at a time. Send picks the master
 * by id or by the slave's ROM code, selects the slave where needed and calls Run for each command.
 * Run queues a data reply itself when a command returns data; Send then adds the status reply, so
 * data precedes status.
 */
#include "onewire/emul/KernelMasterEmulator.h"

#include <algorithm>
#include <cerrno>

namespace vantrel::emul {

namespace w1 = onewire::w1;
using onewire::TResetResult;
using onewire::TRomCode;

namespace {
// An alarming presence is still a presence; a short or an empty bus counts as no answer.
bool Answered(TResetResult R) {
    return R == TResetResult::Presence || R == TResetResult::AlarmingPresence;
}
} // namespace

void TKernelMasterEmulator::AddMaster(uint32_t Id,
                                      std::shared_ptr<onewire::TSimulatedNetwork> Network) {
    // The adapter is built from a copy of the pointer before the next line moves it away. Both
    // then refer to the same network, and adding an existing Id replaces its master.
    auto Bus = std::make_unique<onewire::TSimulatedAdapter>(Network, "kernel master");
    Masters[Id] = TMaster{std::move(Network), std::move(Bus)};
}

// Replies are queued during Send, so the timeout is ignored, and an empty result means nothing is
// waiting.
std::vector<uint8_t> TKernelMasterEmulator::Receive(int) {
    if (Out.empty())
        return {};
    std::vector<uint8_t> D = std::move(Out.front());
    Out.pop_front();
    return D;
}

void TKernelMasterEmulator::Reply(const w1::TConnectorMessage& Request, uint32_t Ack,
                                  w1::TMessage Message) {
    w1::TConnectorMessage R;
    R.Idx = Request.Idx;
    R.Val = Request.Val;
    R.Seq = Request.Seq;
    R.Ack = Ack;
    R.Flags = Request.Flags;
    R.Messages.push_back(std::move(Message));
    Out.push_back(w1::Encode(R, PortId()));
}

// Takes a positive errno, unlike Run, which returns it negated.
void TKernelMasterEmulator::Error(const w1::TConnectorMessage& Request, const w1::TMessage& Message,
                                  int Errno) {
    w1::TMessage E = Message;
    E.Data.clear();
    E.Status = static_cast<uint8_t>(Errno);
    Reply(Request, Request.Ack, std::move(E));
}

TKernelMasterEmulator::TMaster* TKernelMasterEmulator::MasterOfSlave(const TRomCode& Rom) {
    for (auto& [Id, M] : Masters)
        if (M.Net->Find(Rom))
            return &M;
    return nullptr;
}

// Runs one command on a master's bus; the result is the kernel's error (0, a negative errno,
// or 1 for a reset without presence pulse). C.Data holds what the command read.
int TKernelMasterEmulator::Run(TMaster& M, const w1::TConnectorMessage& Request,
                               const w1::TMessage& Message, w1::TCommand& C) {
    auto DataReply = [&] {
        w1::TMessage D = Message;
        D.Data.clear();
        D.AddCommand(C.Code, C.Data);
        Reply(Request, Request.Seq + 1, std::move(D));
    };
    switch (C.Code) {
    case w1::cmdTouch:
    case w1::cmdRead:
        // Reading is touching with all ones; the size of the request's data sets how many bytes
        // are read.
        if (C.Code == w1::cmdRead)
            std::fill(C.Data.begin(), C.Data.end(), uint8_t{0xFF});
        M.Bus->TouchBlock(C.Data);
        DataReply();
        return 0;
    case w1::cmdWrite:
        M.Bus->TouchBlock(C.Data);
        return 0;
    case w1::cmdReset:
        return Answered(M.Bus->Reset()) ? 0 : 1;
    case w1::cmdSearch:
    case w1::cmdAlarmSearch:
    case w1::cmdListSlaves: {
        std::vector<TRomCode> Roms;
        // Listing asks the network directly, without bus traffic, and leaves out absent chips.
        // Phantoms appear only in the two searches.
        if (C.Code == w1::cmdListSlaves) {
            for (const auto& Chip : M.Net->Chips())
                if (!Chip->Absent)
                    Roms.push_back(Chip->Code());
        } else {
            onewire::TSearchState S;
            const uint8_t Rom = C.Code == w1::cmdAlarmSearch ? 0xEC : 0xF0;
            while (onewire::SearchNext(*M.Bus, S, Rom))
                Roms.push_back(S.Rom);
            Roms.insert(Roms.end(), Phantoms.begin(), Phantoms.end());
        }
        C.Data.clear();
        for (const TRomCode& R : Roms)
            C.Data.insert(C.Data.end(), R.begin(), R.end());
        DataReply();
        return 0;
    }
    default:
        return -EINVAL;
    }
}

void TKernelMasterEmulator::Send(std::span<const uint8_t> Datagram) {
    w1::TConnectorMessage Request;
    if (Silent || !w1::Decode(Datagram, Request) || Request.Idx != w1::cnW1Idx ||
        Request.Val != w1::cnW1Val)
        return; // the connector drops what it cannot route
    ++Requests;
    // Only flag bit 0 is accepted. Any other bit rejects the whole request with a single error,
    // before any message in it is run.
    if (Request.Flags & ~1u) {
        Error(Request, Request.Messages.empty() ? w1::TMessage{} : Request.Messages[0], EINVAL);
        return;
    }
    for (const w1::TMessage& Message : Request.Messages) {
        if (Message.Type == w1::msgListMasters) {
            w1::TMessage L;
            L.Type = w1::msgListMasters;
            // Ids go out in ascending order, low byte first: 0x01020304 becomes 04 03 02 01.
            for (const auto& [Id, M] : Masters)
                for (int i = 0; i < 4; ++i)
                    L.Data.push_back(static_cast<uint8_t>(Id >> (8 * i)));
            Reply(Request, Request.Seq + 1, std::move(L));
            continue;
        }
        std::vector<w1::TCommand> Commands;
        if (Message.Data.empty() || !Message.Commands(Commands) ||
            (Message.Type != w1::msgMasterCmd && Message.Type != w1::msgSlaveCmd)) {
            Error(Request, Message, EPROTO);
            continue;
        }
        TMaster* M = nullptr;
        if (Message.Type == w1::msgMasterCmd) {
            const auto It = Masters.find(Message.MasterId());
            M = It == Masters.end() ? nullptr : &It->second;
        } else {
            M = MasterOfSlave(Message.Id);
        }
        if (!M) {
            Error(Request, Message, ENODEV);
            continue;
        }
        bool Selected = true;
        if (Message.Type == w1::msgSlaveCmd) {
            // The slave is selected once for the message, so its commands continue one bus
            // transaction rather than each starting with a reset.
            Selected = Answered(M->Bus->Access(Message.Id));
            if (!Selected)
                Commands.resize(1); // one status, ENODEV, and the rest is not run
        }
        for (w1::TCommand& C : Commands) {
            const int Err = Selected ? Run(*M, Request, Message, C) : -ENODEV;
            w1::TMessage S = Message;
            S.Data.clear();
            S.AddCommand(C.Code);
            // Run's negative errno becomes positive here, so -EINVAL is sent as EINVAL. A reset
            // without presence returns 1, which becomes -1 and goes out as 255.
            S.Status = static_cast<uint8_t>(-Err);
            Reply(Request, Request.Ack, std::move(S));
        }
    }
}

} // namespace vantrel::emul
