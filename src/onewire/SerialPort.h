#pragma once
// A serial port over termios, as the serial 1-Wire adapters need it: raw 8N1, a few baud rates,
// break, flush, exclusive use, and reads that give up after a time derived from the bytes
// expected. Failures are AdapterErrors: a port that cannot be opened or has vanished gives
// linkPortNotAvailable with the system's reason, an adapter that does not answer in time gives
// linkNoAnswer.

#include "onewire/OneWireAdapter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel::onewire {

// Result codes the 1-Wire interface reports for link failures.
inline constexpr int linkPortNotAvailable = -250;
inline constexpr int linkNoAnswer = -7;

class TSerialPort {
public:
    // Opens Path exclusively at 9600 baud; throws AdapterError(linkPortNotAvailable) with the
    // system's reason (and what to do about it) when it cannot.
    explicit TSerialPort(const std::string& Path);
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    const std::string& Path() const { return DevicePath; }
    // 9600, 19200, 57600 or 115200. Always applies the settings, also when the rate is unchanged
    // (after a break the adapter is back at its power-up rate, and so must be the port).
    void SetBaud(uint32_t Baud);
    uint32_t Baud() const { return Rate; }
    void SendBreak();
    // Discards what was received and not yet read. What was written still goes out: on a
    // pseudo-terminal, discarding it could drop bytes the other side has not read yet.
    void Flush();
    void Write(std::span<const uint8_t> Data);
    // Reads exactly Data.size() bytes; throws linkNoAnswer when they do not all arrive within
    // TimeoutMs, linkPortNotAvailable when the port vanished.
    void ReadExact(std::span<uint8_t> Data, int TimeoutMs);
    // Reads and drops whatever arrives within Ms (a reply nobody wants, e.g. after a break).
    void Drain(int Ms);
    // Time to wait for Count bytes: their transfer time at the current rate, with a margin for
    // USB serial converters and the bus activity behind each byte, and twice the time per byte
    // the adapter has been seen to need (a slow adapter or line is given the time it takes).
    int TimeoutFor(size_t Count, int BusMsPerByte = 1) const;
    // Milliseconds per answered byte the adapter needed of late, beyond the transfer itself.
    int AnswerMsPerByte() const { return SeenMsPerByte; }

    // Transfers counted for benchmarks: one exchange is a write followed by reading its answer.
    uint64_t Exchanges = 0;
    uint64_t BytesWritten = 0;
    uint64_t BytesRead = 0;
    // Base margin of every read timeout, in milliseconds.
    int TimeoutBaseMs = 250;

private:
    [[noreturn]] void Fail(int Code, const std::string& What) const;
    void ApplySettings(uint32_t Baud);
    void LearnAnswerTime(size_t Count);
    void DropLateAnswer();

    std::string DevicePath;
    int Fd = -1;
    uint32_t Rate = 9600;
    bool ReadSinceWrite = true;
    int64_t WrittenAtMs = 0;
    int SeenMsPerByte = 0;
    // Bytes of an answer that did not come in time: they may still arrive and must not be
    // taken for the answer to the next request.
    size_t LateBytes = 0;
};

// Explains why a device cannot be opened, in the system's words plus the remedy a user needs
// (e.g. membership of the group that owns the device).
std::string OpenFailureReason(const std::string& Path, int Errno);

} // namespace vantrel::onewire
