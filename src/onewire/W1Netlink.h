#pragma once
// The messages of the kernel's 1-Wire subsystem on the netlink connector, byte for byte as the
// kernel lays them out (host byte order, no padding): a netlink header, the connector header
// (struct cn_msg), then w1 messages (struct w1_netlink_msg) each followed by its data, which for
// master and slave commands is a row of commands (struct w1_netlink_cmd) with their data.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::onewire::w1 {

// Connector address of the w1 subsystem.
inline constexpr uint32_t cnW1Idx = 3;
inline constexpr uint32_t cnW1Val = 1;

// struct w1_netlink_msg type.
enum TMessageType : uint8_t {
    msgSlaveAdd = 0,
    msgSlaveRemove = 1,
    msgMasterAdd = 2,
    msgMasterRemove = 3,
    msgMasterCmd = 4,
    msgSlaveCmd = 5,
    msgListMasters = 6,
};

// struct w1_netlink_cmd cmd.
enum TCommandCode : uint8_t {
    cmdRead = 0,
    cmdWrite = 1,
    cmdSearch = 2,
    cmdAlarmSearch = 3,
    cmdTouch = 4,
    cmdReset = 5,
    cmdSlaveAdd = 6,
    cmdSlaveRemove = 7,
    cmdListSlaves = 8,
};

inline constexpr size_t netlinkHeaderSize = 16;
inline constexpr size_t connectorHeaderSize = 20;
inline constexpr size_t messageHeaderSize = 12;
inline constexpr size_t commandHeaderSize = 4;

struct TCommand {
    uint8_t Code = 0;
    std::vector<uint8_t> Data;
};

struct TMessage {
    uint8_t Type = 0;
    uint8_t Status = 0;
    // A slave's ROM, or the master's id in the first four bytes.
    std::array<uint8_t, 8> Id{};
    std::vector<uint8_t> Data;

    uint32_t MasterId() const;
    void SetMasterId(uint32_t MasterId);
    void AddCommand(uint8_t Code, std::span<const uint8_t> CommandData = {});
    // The commands in Data; false when a command's length runs past the end.
    bool Commands(std::vector<TCommand>& Out) const;
};

struct TConnectorMessage {
    uint32_t Idx = cnW1Idx;
    uint32_t Val = cnW1Val;
    uint32_t Seq = 0;
    uint32_t Ack = 0;
    uint16_t Flags = 0;
    std::vector<TMessage> Messages;
};

// The netlink datagram carrying Message (nlmsg_type NLMSG_DONE, as the connector sends).
std::vector<uint8_t> Encode(const TConnectorMessage& Message, uint32_t PortId);
// Decodes one datagram; false when it is not a well-formed connector message.
bool Decode(std::span<const uint8_t> Datagram, TConnectorMessage& Out);

} // namespace vantrel::onewire::w1
