#include "onewire/emul/KernelMasterEmulator.h"

#include <algorithm>
#include <cerrno>

namespace vantrel::emul {

namespace w1 = onewire::w1;
using onewire::ResetResult;
using onewire::RomCode;

namespace {
bool Answered(ResetResult R) {
    return R == ResetResult::Presence || R == ResetResult::AlarmingPresence;
}
} // namespace

void KernelMasterEmulator::AddMaster(uint32_t Id,
                                     std::shared_ptr<onewire::SimulatedNetwork> Network) {
    auto Bus = std::make_unique<onewire::SimulatedAdapter>(Network, "kernel master");
    Masters[Id] = Master{std::move(Network), std::move(Bus)};
}

std::vector<uint8_t> KernelMasterEmulator::Receive(int) {
    if (Out.empty())
        return {};
    std::vector<uint8_t> D = std::move(Out.front());
    Out.pop_front();
    return D;
}

void KernelMasterEmulator::Reply(const w1::ConnectorMessage& Request, uint32_t Ack,
                                 w1::Message Message) {
    w1::ConnectorMessage R;
    R.Idx = Request.Idx;
    R.Val = Request.Val;
    R.Seq = Request.Seq;
    R.Ack = Ack;
    R.Flags = Request.Flags;
    R.Messages.push_back(std::move(Message));
    Out.push_back(w1::Encode(R, PortId()));
}

void KernelMasterEmulator::Error(const w1::ConnectorMessage& Request, const w1::Message& Message,
                                 int Errno) {
    w1::Message E = Message;
    E.Data.clear();
    E.Status = static_cast<uint8_t>(Errno);
    Reply(Request, Request.Ack, std::move(E));
}

KernelMasterEmulator::Master* KernelMasterEmulator::MasterOfSlave(const RomCode& Rom) {
    for (auto& [Id, M] : Masters)
        if (M.Net->Find(Rom))
            return &M;
    return nullptr;
}

// Runs one command on a master's bus; the result is the kernel's error (0, a negative errno,
// or 1 for a reset without presence pulse). C.Data holds what the command read.
int KernelMasterEmulator::Run(Master& M, const w1::ConnectorMessage& Request,
                              const w1::Message& Message, w1::Command& C) {
    auto DataReply = [&] {
        w1::Message D = Message;
        D.Data.clear();
        D.AddCommand(C.Code, C.Data);
        Reply(Request, Request.Seq + 1, std::move(D));
    };
    switch (C.Code) {
    case w1::cmdTouch:
    case w1::cmdRead:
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
        std::vector<RomCode> Roms;
        if (C.Code == w1::cmdListSlaves) {
            for (const auto& Chip : M.Net->Chips())
                if (!Chip->Absent)
                    Roms.push_back(Chip->Code());
        } else {
            onewire::SearchState S;
            const uint8_t Rom = C.Code == w1::cmdAlarmSearch ? 0xEC : 0xF0;
            while (onewire::SearchNext(*M.Bus, S, Rom))
                Roms.push_back(S.Rom);
            Roms.insert(Roms.end(), Phantoms.begin(), Phantoms.end());
        }
        C.Data.clear();
        for (const RomCode& R : Roms)
            C.Data.insert(C.Data.end(), R.begin(), R.end());
        DataReply();
        return 0;
    }
    default:
        return -EINVAL;
    }
}

void KernelMasterEmulator::Send(std::span<const uint8_t> Datagram) {
    w1::ConnectorMessage Request;
    if (Silent || !w1::Decode(Datagram, Request) || Request.Idx != w1::cnW1Idx ||
        Request.Val != w1::cnW1Val)
        return; // the connector drops what it cannot route
    ++Requests;
    if (Request.Flags & ~1u) {
        Error(Request, Request.Messages.empty() ? w1::Message{} : Request.Messages[0], EINVAL);
        return;
    }
    for (const w1::Message& Message : Request.Messages) {
        if (Message.Type == w1::msgListMasters) {
            w1::Message L;
            L.Type = w1::msgListMasters;
            for (const auto& [Id, M] : Masters)
                for (int i = 0; i < 4; ++i)
                    L.Data.push_back(static_cast<uint8_t>(Id >> (8 * i)));
            Reply(Request, Request.Seq + 1, std::move(L));
            continue;
        }
        std::vector<w1::Command> Commands;
        if (Message.Data.empty() || !Message.Commands(Commands) ||
            (Message.Type != w1::msgMasterCmd && Message.Type != w1::msgSlaveCmd)) {
            Error(Request, Message, EPROTO);
            continue;
        }
        Master* M = nullptr;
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
            Selected = Answered(M->Bus->Access(Message.Id));
            if (!Selected)
                Commands.resize(1); // one status, ENODEV, and the rest is not run
        }
        for (w1::Command& C : Commands) {
            const int Err = Selected ? Run(*M, Request, Message, C) : -ENODEV;
            w1::Message S = Message;
            S.Data.clear();
            S.AddCommand(C.Code);
            S.Status = static_cast<uint8_t>(-Err);
            Reply(Request, Request.Ack, std::move(S));
        }
    }
}

} // namespace vantrel::emul
