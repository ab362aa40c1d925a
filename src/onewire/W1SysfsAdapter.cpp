#include "onewire/W1SysfsAdapter.h"

#include "onewire/Crc8.h"
#include "onewire/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::onewire {

namespace {
constexpr uint8_t famDS2405 = 0x05;
constexpr uint8_t famDS18S20 = 0x10;

// The families the kernel's w1_therm serves: DS18S20, DS1822, DS18B20, DS1825 (and MAX31850),
// DS28EA00.
bool IsThermometer(const TRomCode& Rom) {
    return Rom[0] == famDS18S20 || Rom[0] == 0x22 || Rom[0] == 0x28 || Rom[0] == 0x3B ||
           Rom[0] == 0x42;
}

// Whether the temperature, alarms and resolution files tell all of the scratchpad after a bulk
// conversion. Under family 3B they cannot: only the scratchpad's configuration register tells a
// MAX31850 from a DS1825, and only its fault bits tell an open or shorted thermocouple, so such
// a device is read through w1_slave (which converts it again).
bool BulkReadable(const TRomCode& Rom) {
    return IsThermometer(Rom) && Rom[0] != 0x3B;
}

// The whole file, or false when it cannot be read (a sysfs read fails with EIO or ENODEV when the
// device does not answer).
bool ReadFile(const std::string& Path, std::string& Text) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    Text.clear();
    char Buffer[4096];
    ssize_t N;
    while ((N = read(Fd, Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, static_cast<size_t>(N));
    close(Fd);
    return N == 0;
}

bool ParseRomName(const std::string& Name, TRomCode& Rom) {
    unsigned Family = 0;
    unsigned long long Serial = 0;
    int Used = 0;
    if (Name.size() != 15 ||
        std::sscanf(Name.c_str(), "%2x-%12llx%n", &Family, &Serial, &Used) != 2 || Used != 15)
        return false;
    Rom[0] = static_cast<uint8_t>(Family);
    for (size_t i = 1; i <= 6; ++i)
        Rom[i] = static_cast<uint8_t>(Serial >> (8 * (i - 1)));
    Rom[7] = Crc8(std::span<const uint8_t>(Rom.data(), 7));
    return true;
}
} // namespace

TW1SysfsAdapter::TW1SysfsAdapter(std::string MasterDir) : Dir(std::move(MasterDir)) {
    struct stat St {};
    if (stat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        throw TAdapterError(linkPortNotAvailable,
                            Dir + ": no such kernel 1-Wire master (is a master driver such as "
                                  "w1-gpio or ds2482 loaded?)");
}

std::string TW1SysfsAdapter::Description() const {
    return "Kernel 1-Wire master " + Dir + " (device files)";
}

void TW1SysfsAdapter::Refuse(const std::string& What) const {
    throw TAdapterError(linkNotSupported, Dir + ": " + What +
                                              " is not possible through the kernel's device files "
                                              "(the netlink mode can do it)");
}

std::string TW1SysfsAdapter::FileOf(const TRomCode& Rom, const char* Name) const {
    return Dir + "/" + KernelRomName(Rom) + "/" + Name;
}

bool TW1SysfsAdapter::Write(const std::string& Path, const std::string& Text) {
    const int Fd = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool Ok = Fd >= 0;
    int Error = errno;
    if (Ok) {
        Ok = write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
        Error = errno;
        close(Fd);
    }
    if (!Ok && OnNotice)
        OnNotice(Path + ": " + std::strerror(Error) +
                 (Error == EACCES ? " (the kernel's 1-Wire files are writable by root only "
                                    "unless a udev rule opens them)"
                                  : ""));
    return Ok;
}

std::vector<TRomCode> TW1SysfsAdapter::Slaves() {
    std::string Text;
    if (!ReadFile(Dir + "/w1_master_slaves", Text))
        throw TAdapterError(linkPortNotAvailable,
                            Dir + "/w1_master_slaves: " + std::strerror(errno ? errno : EIO));
    std::vector<TRomCode> Roms;
    std::istringstream Lines(Text);
    std::string Name;
    while (Lines >> Name) {
        TRomCode Rom{};
        if (!ParseRomName(Name, Rom))
            continue; // "not found." on an empty bus
        if (Rom[0] == 0) {
            // The kernel attaches noise on a long line as devices of family 00.
            if (OnNotice)
                OnNotice("Phantom 1-Wire device " + Name + " on " + Dir +
                         " ignored (family 00: noise on the line)");
            continue;
        }
        Roms.push_back(Rom);
    }
    return Roms;
}

bool TW1SysfsAdapter::Present(const TRomCode& Rom) {
    const std::vector<TRomCode> Roms = Slaves();
    return std::find(Roms.begin(), Roms.end(), Rom) != Roms.end();
}

TResetResult TW1SysfsAdapter::Reset() {
    State = TMode::Idle;
    Pending.clear();
    return Slaves().empty() ? TResetResult::NoPresence : TResetResult::Presence;
}

bool TW1SysfsAdapter::TouchBit(bool) {
    Refuse("a single-bit transfer");
}

void TW1SysfsAdapter::Select(const TRomCode& Rom) {
    Target = Rom;
    State = TMode::Selected;
    if (Rom[0] != famDS2405)
        return;
    // Matching a DS2405 toggles its output; w1_ds2405 toggles it when "output" is given the
    // other value ("0" = output on, pulling the line low).
    std::string Output;
    if (!ReadFile(FileOf(Rom, "output"), Output) || Output.empty())
        throw TAdapterError(linkWriteFailed, FileOf(Rom, "output") + ": cannot be read");
    if (!Write(FileOf(Rom, "output"), Output[0] == '0' ? "1" : "0"))
        throw TAdapterError(linkWriteFailed, FileOf(Rom, "output") + ": cannot be written");
}

TResetResult TW1SysfsAdapter::Access(const TRomCode& Rom) {
    const TResetResult R = Reset();
    if (R != TResetResult::Presence || !Present(Rom))
        return TResetResult::NoPresence;
    Select(Rom);
    return R;
}

std::string TW1SysfsAdapter::NoDriver(const TRomCode& Rom, const char* File, const char* Module) {
    const std::string Text = FileOf(Rom, File) + ": no such file; the kernel module " + Module +
                             " serves it (modprobe " + Module + ")";
    if (OnNotice)
        OnNotice(Text);
    return Text;
}

bool TW1SysfsAdapter::SearchAccess(uint8_t Command, const TRomCode& Rom) {
    Reset();
    if (Rom[0] == famDS2405 && Present(Rom) && access(FileOf(Rom, "output").c_str(), F_OK) != 0)
        throw TAdapterError(linkNotSupported, NoDriver(Rom, "output", "w1_ds2405"));
    if (Command == 0xEC) {
        if (Rom[0] != famDS2405)
            Refuse("the alarm search of a sensor");
        std::string Output;
        if (!Present(Rom) || !ReadFile(FileOf(Rom, "output"), Output))
            return false;
        if (Output.empty() || Output[0] != '0')
            return false; // output off: not in the active state
    } else if (!Present(Rom)) {
        return false;
    }
    Target = Rom;
    State = TMode::Selected;
    return true;
}

bool TW1SysfsAdapter::SearchPass(uint8_t Command, TSearchState& State) {
    if (Command == 0xEC)
        Refuse("the alarm search");
    return SearchAmong(Slaves(), State);
}

uint8_t TW1SysfsAdapter::TouchByte(uint8_t Byte) {
    if (!Pending.empty()) {
        const uint8_t Sent = Pending.front();
        Pending.pop_front();
        return static_cast<uint8_t>(Sent & Byte);
    }
    switch (State) {
    case TMode::Idle:
        Collected.clear();
        State = Byte == 0x55 ? TMode::MatchRom : Byte == 0xCC ? TMode::Skip : TMode::Done;
        return Byte;
    case TMode::MatchRom:
        Collected.push_back(Byte);
        if (Collected.size() == 8) {
            TRomCode Rom;
            std::copy(Collected.begin(), Collected.end(), Rom.begin());
            if (Present(Rom))
                Select(Rom);
            else
                State = TMode::Done;
        }
        return Byte;
    case TMode::Skip:
        if (Byte != 0x44)
            Refuse("command " + std::to_string(Byte) + " to all devices");
        State = TMode::Done;
        if (access((Dir + "/therm_bulk_read").c_str(), F_OK) != 0) {
            if (OnNotice)
                OnNotice(Dir + ": this kernel converts no sensors at once (no therm_bulk_read); "
                               "each sensor converts when it is read");
        } else if (Write(Dir + "/therm_bulk_read", "trigger")) {
            for (const TRomCode& Rom : Slaves())
                if (BulkReadable(Rom))
                    BulkConverted.insert(Rom);
        }
        return Byte;
    case TMode::Selected:
        return Function(Byte);
    case TMode::WriteScratchpad:
        Collected.push_back(Byte);
        if (Collected.size() == (Target[0] == famDS18S20 ? 2u : 3u)) {
            WriteFailed = !WriteLimits();
            State = TMode::Done;
        }
        return Byte;
    case TMode::Done:
        break;
    }
    return Byte;
}

uint8_t TW1SysfsAdapter::Function(uint8_t Byte) {
    if (Target[0] == famDS2405) {
        // After selection a DS2405 answers every read slot with the level of its PIO line.
        std::string Level;
        if (!ReadFile(FileOf(Target, "state"), Level) || Level.empty())
            return 0xFF;
        return Level[0] == '0' ? 0 : Byte;
    }
    if (!IsThermometer(Target))
        Refuse("talking to a device of family " + std::to_string(Target[0]));
    State = TMode::Done;
    switch (Byte) {
    case 0x44: // the kernel converts when the scratchpad is read
    case 0xB8: // and keeps the scratchpad loaded from EEPROM itself
    case 0xB4:
        return Byte;
    case 0xBE:
        ReadScratchpad();
        return Byte;
    case 0x4E:
        Collected.clear();
        WriteFailed = false;
        State = TMode::WriteScratchpad;
        return Byte;
    case 0x48: {
        // A failed write answers like a device that is not there: all ones.
        if (WriteFailed || !SaveToEeprom())
            return 0xFF;
        return Byte;
    }
    default:
        Refuse("sensor command " + std::to_string(Byte));
    }
}

void TW1SysfsAdapter::ReadScratchpad() {
    std::array<uint8_t, 9> Pad;
    Pad.fill(0xFF); // a failed read looks like an absent device: the CRC check rejects it
    std::string Text;
    if (BulkConverted.erase(Target)) {
        // After a bulk conversion the temperature file gives the result without converting
        // again; the rest of the scratchpad comes from the limits and the resolution.
        std::string Alarms, Resolution;
        long Milli = 0;
        int A = 0, B = 0;
        if (ReadFile(FileOf(Target, "temperature"), Text) &&
            std::sscanf(Text.c_str(), "%ld", &Milli) == 1 &&
            ReadFile(FileOf(Target, "alarms"), Alarms) &&
            std::sscanf(Alarms.c_str(), "%d %d", &A, &B) == 2) {
            const int Bits = ReadFile(FileOf(Target, "resolution"), Resolution)
                                 ? std::clamp(std::atoi(Resolution.c_str()), 9, 12)
                                 : 12;
            // The kernel shows TL, then TH, as the sensor holds them (TH may be below TL).
            Pad[2] = static_cast<uint8_t>(B);
            Pad[3] = static_cast<uint8_t>(A);
            int Raw;
            if (Target[0] == famDS18S20) {
                // Half degrees in T, the rest in COUNT_REMAIN of 16 per degree.
                const double C = Milli / 1000.0;
                const double Whole = std::floor(C + 0.25);
                const int Remain = 16 - static_cast<int>(std::lround((C + 0.25 - Whole) * 16));
                Raw = static_cast<int>(Whole) * 2;
                Pad[4] = Pad[5] = 0xFF;
                Pad[6] = static_cast<uint8_t>(Remain);
                Pad[7] = 0x10;
            } else {
                Raw = static_cast<int>(std::lround(Milli * 16 / 1000.0));
                Raw &= ~((1 << (12 - Bits)) - 1);
                Pad[4] = static_cast<uint8_t>(0x1F | ((Bits - 9) << 5));
                Pad[5] = 0xFF;
                Pad[6] = 0x0C;
                Pad[7] = 0x10;
            }
            Pad[0] = static_cast<uint8_t>(Raw & 0xFF);
            Pad[1] = static_cast<uint8_t>((Raw >> 8) & 0xFF);
            Pad[8] = Crc8(std::span<const uint8_t>(Pad.data(), 8));
        }
    } else if (ReadFile(FileOf(Target, "w1_slave"), Text)) {
        // "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES": the bytes as read, checked here again.
        unsigned Byte[9];
        if (std::sscanf(Text.c_str(), "%2x %2x %2x %2x %2x %2x %2x %2x %2x", &Byte[0], &Byte[1],
                        &Byte[2], &Byte[3], &Byte[4], &Byte[5], &Byte[6], &Byte[7], &Byte[8]) == 9)
            for (size_t i = 0; i < 9; ++i)
                Pad[i] = static_cast<uint8_t>(Byte[i]);
    } else if (errno == ENOENT) {
        NoDriver(Target, "w1_slave", "w1_therm");
    }
    Pending.assign(Pad.begin(), Pad.end());
}

bool TW1SysfsAdapter::SaveToEeprom() {
    const std::string Command = FileOf(Target, "eeprom_cmd");
    if (access(Command.c_str(), F_OK) == 0)
        return Write(Command, "save");
    // Kernels without eeprom_cmd save the scratchpad when 0 is written to w1_slave.
    return Write(FileOf(Target, "w1_slave"), "0");
}

bool TW1SysfsAdapter::WriteLimits() {
    const auto Th = static_cast<int8_t>(Collected[0]);
    const auto Tl = static_cast<int8_t>(Collected[1]);
    const std::string Alarms = FileOf(Target, "alarms");
    if (access(Alarms.c_str(), F_OK) != 0) {
        if (OnNotice)
            OnNotice(Alarms + ": no such file; this kernel's w1_therm cannot write alarm limits "
                              "(newer kernels can, and so can the netlink mode)");
        return false;
    }
    if (!Write(Alarms, std::to_string(Tl) + " " + std::to_string(Th)))
        return false;
    if (Collected.size() < 3)
        return true;
    const int Bits = 9 + ((Collected[2] >> 5) & 3);
    std::string Current;
    if (ReadFile(FileOf(Target, "resolution"), Current) && std::atoi(Current.c_str()) == Bits)
        return true;
    return Write(FileOf(Target, "resolution"), std::to_string(Bits));
}

} // namespace vantrel::onewire
