#pragma once
// Direct access to the PC's I/O ports and its speaker, for alarm actuator bits on a parallel
// port's data register and for beeps.
//
// The target chooses where the ports are:
//   "" or "/dev/port"  the machine's I/O space (needs CAP_SYS_RAWIO, usually root); any other
//                      real target must be a character device;
//   "sim:"             a simulated port memory inside this process;
//   "sim:FILE"         a simulated port memory kept in FILE, so other processes (a second
//                      program, a test, a shell) can watch and set the bits. An existing FILE
//                      that is not such a memory (not "ADDRESS=VALUE" lines) is never replaced.
// While closed every access fails quietly: reads give 0, writes do nothing. Reason() says why
// the last open failed, so a window can tell the user.
//
// The speaker is the kernel's pcspkr input device (a tone event) or, without it, the console's
// tone control; without either it is silent. With a simulated port memory the speaker is
// simulated too: SpeakerHz() shows what it would play.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vantrel::platform {

class TIniFile;

// The target the settings choose: key "IO" of the section "Ports" (e.g. IO=sim:ports.txt, a file
// inside DataDir); the machine's own ports when it is not set. Nothing (with the reason in
// Error) for a simulated memory outside the data folder: an absolute path or one through "..".
std::optional<std::string> PortIoTarget(const TIniFile& Settings, const std::string& DataDir,
                                        std::string& Error);

class TPortIo {
public:
    TPortIo();
    ~TPortIo();
    TPortIo(const TPortIo&) = delete;
    TPortIo& operator=(const TPortIo&) = delete;

    // Opens Target (see above); false with Reason() when it cannot be opened.
    bool Open(const std::string& Target = "");
    void Close();
    bool GetOpened() const { return Opened; }
    // Writing opens the default target when closed, and closes when open.
    void SetOpened(bool Value);
    const std::string& Reason() const { return Why; }
    bool Simulated() const { return Sim; }

    uint8_t ReadByte(uint16_t Address);
    void WriteByte(uint16_t Address, uint8_t Value);
    uint32_t ReadDWord(uint16_t Address);
    void WriteDWord(uint16_t Address, uint32_t Value);

    // Starts the speaker at 1193180 / Divisor Hz; SpeakerOff stops it.
    void SpeakerOn(uint16_t Divisor);
    void SpeakerOff();
    // Speaker on at Frequency, a plain sleep of Milliseconds, speaker off.
    void Beep(uint32_t Frequency, uint32_t Milliseconds);
    // The tone now playing in Hz (0 = silent), as last set.
    uint32_t SpeakerHz() const { return Hz; }
    // How the sleep of Beep is done (tests replace it).
    std::function<void(uint32_t)> Sleep;

private:
    bool LoadSimFile();
    void SaveSimFile() const;
    void Tone(uint32_t Frequency);
    void OpenSpeaker();

    bool Opened = false;
    bool Sim = false;
    int PortFd = -1;
    std::string SimFile;
    std::map<uint16_t, uint8_t> Memory; // simulated bytes; unwritten ones read 0xFF
    std::string Why;
    int SpeakerFd = -1;
    bool SpeakerIsInput = false;
    bool SpeakerTried = false;
    uint32_t Hz = 0;
};

} // namespace vantrel::platform
