#include "platform/PortIo.h"

#include "platform/AtomicFile.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel::platform {

namespace {
constexpr uint32_t PitClock = 1193180;
constexpr uint8_t SimUnwritten = 0xFF;
constexpr size_t MaxSimFileSize = 1u << 20;
constexpr std::string_view SimHeader = "# simulated I/O port memory";

bool HasToneEvent(int Fd) {
    unsigned long Bits[(SND_MAX + 8 * sizeof(long)) / (8 * sizeof(long))] = {};
    if (ioctl(Fd, EVIOCGBIT(EV_SND, sizeof Bits), Bits) < 0)
        return false;
    return (Bits[SND_TONE / (8 * sizeof(long))] >> (SND_TONE % (8 * sizeof(long)))) & 1;
}
} // namespace

std::optional<std::string> PortIoTarget(const TIniFile& Settings, const std::string& DataDir,
                                        std::string& Error) {
    const std::string Target = Trim(Settings.ReadString("Ports", "IO", ""));
    if (Target.rfind("sim:", 0) != 0 || Target.size() == 4)
        return Target;
    const std::string File = Target.substr(4);
    bool Inside = File[0] != '/';
    for (size_t Start = 0; Inside && Start <= File.size();) {
        const size_t End = std::min(File.find('/', Start), File.size());
        Inside = File.compare(Start, End - Start, "..") != 0;
        Start = End + 1;
    }
    if (!Inside) {
        Error = "IO=" + Target + ": a simulated port memory must be a file inside the data folder";
        return std::nullopt;
    }
    return "sim:" + (DataDir.empty() ? std::string(".") : DataDir) + "/" + File;
}

TPortIo::TPortIo()
    : Sleep([](uint32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }) {}

TPortIo::~TPortIo() {
    SpeakerOff();
    Close();
    if (SpeakerFd >= 0)
        close(SpeakerFd);
}

bool TPortIo::Open(const std::string& Target) {
    Close();
    Why.clear();
    if (Target.rfind("sim:", 0) == 0) {
        Sim = true;
        SimFile = Target.substr(4);
        Memory.clear();
        if (!SimFile.empty() && !LoadSimFile())
            return false;
        Opened = true;
        return true;
    }
    const std::string Path = Target.empty() ? "/dev/port" : Target;
    // Port bytes go only to a device: never into an ordinary file named by the settings.
    struct stat St {};
    if (stat(Path.c_str(), &St) == 0 && !S_ISCHR(St.st_mode)) {
        Why = Path + ": not a character device";
        return false;
    }
    PortFd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (PortFd < 0) {
        Why = Path + ": " + std::strerror(errno);
        if (errno == EACCES || errno == EPERM)
            Why += " (direct port access needs the CAP_SYS_RAWIO capability, usually root)";
        return false;
    }
    if (fstat(PortFd, &St) != 0 || !S_ISCHR(St.st_mode)) {
        close(PortFd);
        PortFd = -1;
        Why = Path + ": not a character device";
        return false;
    }
    Opened = true;
    return true;
}

void TPortIo::Close() {
    if (PortFd >= 0)
        close(PortFd);
    PortFd = -1;
    Opened = false;
    Sim = false;
}

void TPortIo::SetOpened(bool Value) {
    (void)Value;
    if (Opened)
        Close();
    else
        Open();
}

bool TPortIo::LoadSimFile() {
    std::string Content;
    struct stat St {};
    if (stat(SimFile.c_str(), &St) != 0 && errno == ENOENT)
        return true; // a new memory: every byte reads as unwritten
    if (!ReadWholeFile(SimFile, Content, MaxSimFileSize, &Why)) {
        Why = SimFile + ": " + Why;
        return false;
    }
    Memory.clear();
    std::istringstream In(Content);
    std::string Line;
    int LineNo = 0;
    bool Ours = Content.empty() || Content.rfind(SimHeader, 0) == 0;
    while (std::getline(In, Line)) {
        ++LineNo;
        if (Line.empty() || Line[0] == '#')
            continue;
        unsigned Address = 0, Value = 0;
        if (std::sscanf(Line.c_str(), "%x = %x", &Address, &Value) != 2 || Address > 0xFFFF ||
            Value > 0xFF) {
            Why = SimFile + ":" + std::to_string(LineNo) + ": expected ADDRESS=VALUE in hex";
            Memory.clear();
            return false;
        }
        Memory[static_cast<uint16_t>(Address)] = static_cast<uint8_t>(Value);
        Ours = true;
    }
    // Saving replaces the file: one that holds no port byte and not our header is someone
    // else's text, not a memory.
    if (!Ours) {
        Why = SimFile + ": not a simulated port memory; the file is left as it is";
        Memory.clear();
    }
    return Ours;
}

void TPortIo::SaveSimFile() const {
    if (SimFile.empty())
        return;
    std::string Text = std::string(SimHeader) + ": ADDRESS=VALUE in hex\n";
    for (const auto& [Address, Value] : Memory) {
        char Line[24];
        std::snprintf(Line, sizeof Line, "%04X=%02X\n", Address, Value);
        Text += Line;
    }
    // The simulated memory outlives the program only as far as the file can be written.
    (void)WriteFileAtomically(SimFile, Text);
}

uint8_t TPortIo::ReadByte(uint16_t Address) {
    if (!Opened)
        return 0;
    if (Sim) {
        if (!SimFile.empty())
            LoadSimFile(); // see what others wrote meanwhile
        const auto It = Memory.find(Address);
        return It == Memory.end() ? SimUnwritten : It->second;
    }
    uint8_t Value = 0;
    return pread(PortFd, &Value, 1, Address) == 1 ? Value : 0;
}

void TPortIo::WriteByte(uint16_t Address, uint8_t Value) {
    if (!Opened)
        return;
    if (Sim) {
        if (!SimFile.empty())
            LoadSimFile();
        Memory[Address] = Value;
        SaveSimFile();
        return;
    }
    (void)!pwrite(PortFd, &Value, 1, Address);
}

uint32_t TPortIo::ReadDWord(uint16_t Address) {
    if (!Opened)
        return 0;
    if (!Sim) {
        uint32_t Value = 0;
        return pread(PortFd, &Value, 4, Address) == 4 ? Value : 0;
    }
    uint32_t Value = 0;
    for (uint16_t i = 0; i < 4; ++i)
        Value |= static_cast<uint32_t>(ReadByte(static_cast<uint16_t>(Address + i))) << (8 * i);
    return Value;
}

void TPortIo::WriteDWord(uint16_t Address, uint32_t Value) {
    if (!Opened)
        return;
    if (!Sim) {
        (void)!pwrite(PortFd, &Value, 4, Address);
        return;
    }
    for (uint16_t i = 0; i < 4; ++i)
        WriteByte(static_cast<uint16_t>(Address + i), static_cast<uint8_t>(Value >> (8 * i)));
}

void TPortIo::OpenSpeaker() {
    if (SpeakerTried)
        return;
    SpeakerTried = true;
    // The pcspkr input device, found among the event devices by its tone capability.
    if (DIR* Dir = opendir("/dev/input")) {
        while (dirent* E = readdir(Dir)) {
            if (std::strncmp(E->d_name, "event", 5) != 0)
                continue;
            const std::string Path = std::string("/dev/input/") + E->d_name;
            const int Fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
            if (Fd < 0)
                continue;
            if (HasToneEvent(Fd)) {
                SpeakerFd = Fd;
                SpeakerIsInput = true;
                break;
            }
            close(Fd);
        }
        closedir(Dir);
    }
    if (SpeakerFd >= 0)
        return;
    for (const char* Path : {"/dev/console", "/dev/tty0"}) {
        const int Fd = open(Path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (Fd < 0)
            continue;
        if (ioctl(Fd, KIOCSOUND, 0) == 0) {
            SpeakerFd = Fd;
            return;
        }
        close(Fd);
    }
}

void TPortIo::Tone(uint32_t Frequency) {
    Hz = Frequency;
    if (Sim)
        return;
    OpenSpeaker();
    if (SpeakerFd < 0)
        return; // no speaker: silent
    if (SpeakerIsInput) {
        input_event Ev{};
        Ev.type = EV_SND;
        Ev.code = SND_TONE;
        Ev.value = static_cast<int>(Frequency);
        (void)!write(SpeakerFd, &Ev, sizeof Ev);
    } else {
        ioctl(SpeakerFd, KIOCSOUND, Frequency ? PitClock / Frequency : 0);
    }
}

void TPortIo::SpeakerOn(uint16_t Divisor) {
    if (Opened)
        Tone(Divisor ? PitClock / Divisor : 0);
}

void TPortIo::SpeakerOff() {
    if (Hz != 0)
        Tone(0);
}

void TPortIo::Beep(uint32_t Frequency, uint32_t Milliseconds) {
    if (!Opened || Frequency == 0)
        return;
    const auto Divisor = static_cast<uint16_t>(
        std::min<long>(std::lround(static_cast<double>(PitClock) / Frequency), 0xFFFF));
    SpeakerOn(Divisor);
    if (Sleep)
        Sleep(Milliseconds);
    SpeakerOff();
}

} // namespace vantrel::platform
