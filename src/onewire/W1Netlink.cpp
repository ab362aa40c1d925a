/*
 * Packs and unpacks the nested frames of the w1 connector: netlink header, connector header, w1
 * messages, and the commands inside a message's data. Encode and Decode work down to the messages;
 * AddCommand and Commands handle the inner row of commands, which Decode leaves as raw bytes. Both
 * parsers check a length against the bytes left before they use it, so a cut or garbled datagram
 * gives false rather than a read past the end.
 */
#include "onewire/W1Netlink.h"

#include <cstring>

namespace vantrel::onewire::w1 {

namespace {
constexpr uint16_t nlmsgDone = 3;

// T sets the width of the field on the wire, so callers cast sizes to the exact type.
template <typename T> void Put(std::vector<uint8_t>& Out, T Value) {
    uint8_t Bytes[sizeof(T)];
    std::memcpy(Bytes, &Value, sizeof(T));
    Out.insert(Out.end(), Bytes, Bytes + sizeof(T));
}

// Does no bounds check: At + sizeof(T) must lie within In. memcpy copes with unaligned offsets.
template <typename T> T Get(std::span<const uint8_t> In, size_t At) {
    T Value;
    std::memcpy(&Value, In.data() + At, sizeof(T));
    return Value;
}

std::vector<uint8_t> Slice(std::span<const uint8_t> In, size_t At, size_t Length) {
    return {In.begin() + static_cast<std::ptrdiff_t>(At),
            In.begin() + static_cast<std::ptrdiff_t>(At + Length)};
}
} // namespace

uint32_t TMessage::MasterId() const {
    uint32_t Value;
    std::memcpy(&Value, Id.data(), sizeof Value);
    return Value;
}

void TMessage::SetMasterId(uint32_t MasterId) {
    Id.fill(0);
    std::memcpy(Id.data(), &MasterId, sizeof MasterId);
}

void TMessage::AddCommand(uint8_t Code, std::span<const uint8_t> CommandData) {
    Data.push_back(Code);
    Data.push_back(0);
    Put(Data, static_cast<uint16_t>(CommandData.size()));
    Data.insert(Data.end(), CommandData.begin(), CommandData.end());
}

// Empty Data gives true and no commands, which the adapter's Exchange takes as an answer to the
// whole message. On false, Out keeps the commands parsed so far.
bool TMessage::Commands(std::vector<TCommand>& Out) const {
    Out.clear();
    const std::span<const uint8_t> In(Data);
    size_t At = 0;
    while (At < In.size()) {
        if (In.size() - At < commandHeaderSize)
            return false;
        const auto Length = Get<uint16_t>(In, At + 2);
        if (In.size() - At - commandHeaderSize < Length)
            return false;
        Out.push_back(TCommand{In[At], Slice(In, At + commandHeaderSize, Length)});
        At += commandHeaderSize + Length;
    }
    return true;
}

std::vector<uint8_t> Encode(const TConnectorMessage& M, uint32_t PortId) {
    std::vector<uint8_t> Payload;
    for (const TMessage& W : M.Messages) {
        Payload.push_back(W.Type);
        Payload.push_back(W.Status);
        Put(Payload, static_cast<uint16_t>(W.Data.size()));
        Payload.insert(Payload.end(), W.Id.begin(), W.Id.end());
        Payload.insert(Payload.end(), W.Data.begin(), W.Data.end());
    }
    std::vector<uint8_t> Out;
    // For one message holding a bare reset command the payload is 12 + 4 = 16 bytes and the total
    // 16 + 20 + 16 = 52.
    Put(Out, static_cast<uint32_t>(netlinkHeaderSize + connectorHeaderSize + Payload.size()));
    Put(Out, nlmsgDone);
    Put(Out, uint16_t{0});
    Put(Out, M.Seq);
    Put(Out, PortId);
    Put(Out, M.Idx);
    Put(Out, M.Val);
    // The sequence number goes out twice, in the netlink header and here; Decode takes it from
    // this second place.
    Put(Out, M.Seq);
    Put(Out, M.Ack);
    Put(Out, static_cast<uint16_t>(Payload.size()));
    Put(Out, M.Flags);
    Out.insert(Out.end(), Payload.begin(), Payload.end());
    return Out;
}

bool Decode(std::span<const uint8_t> In, TConnectorMessage& Out) {
    if (In.size() < netlinkHeaderSize + connectorHeaderSize)
        return false;
    const auto Total = Get<uint32_t>(In, 0);
    if (Total < netlinkHeaderSize + connectorHeaderSize || Total > In.size())
        return false;
    const size_t C = netlinkHeaderSize;
    Out = TConnectorMessage{};
    Out.Idx = Get<uint32_t>(In, C);
    Out.Val = Get<uint32_t>(In, C + 4);
    Out.Seq = Get<uint32_t>(In, C + 8);
    Out.Ack = Get<uint32_t>(In, C + 12);
    const auto Length = Get<uint16_t>(In, C + 16);
    Out.Flags = Get<uint16_t>(In, C + 18);
    // Keeps End within Total, and so within In, which the reads in the loop below rely on.
    if (netlinkHeaderSize + connectorHeaderSize + Length > Total)
        return false;
    size_t At = C + connectorHeaderSize;
    const size_t End = At + Length;
    while (At < End) {
        if (End - At < messageHeaderSize)
            return false;
        TMessage W;
        W.Type = In[At];
        W.Status = In[At + 1];
        const auto DataLength = Get<uint16_t>(In, At + 2);
        std::memcpy(W.Id.data(), In.data() + At + 4, W.Id.size());
        At += messageHeaderSize;
        if (End - At < DataLength)
            return false;
        W.Data = Slice(In, At, DataLength);
        At += DataLength;
        Out.Messages.push_back(std::move(W));
    }
    return true;
}

} // namespace vantrel::onewire::w1
