#include "log/DataLog.h"

#include "log/DateFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::log {

static_assert(sizeof(off_t) == 8, "data logs may grow past 2 GiB: build with 64-bit file offsets");

namespace {

constexpr char Signature[] = "\x08"
                             "DSLOG1.0";
constexpr char DataMarker[] = "\x04"
                              "data";
constexpr int64_t WindowSize = 256 * 1024;
constexpr int64_t LoadChunk = 1 << 20;

ssize_t ReadAt(int Fd, void* Buffer, size_t Size, int64_t Offset) {
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t n = pread(Fd, static_cast<char*>(Buffer) + Done, Size - Done,
                                static_cast<off_t>(Offset + static_cast<int64_t>(Done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(Done);
}

// False with errno set when not every byte could be written.
bool WriteAt(int Fd, const void* Buffer, size_t Size, int64_t Offset) {
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t n = pwrite(Fd, static_cast<const char*>(Buffer) + Done, Size - Done,
                                 static_cast<off_t>(Offset + static_cast<int64_t>(Done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        Done += static_cast<size_t>(n);
    }
    return true;
}

int64_t FileSize(int Fd) {
    struct stat St {};
    return fstat(Fd, &St) == 0 ? static_cast<int64_t>(St.st_size) : 0;
}

// Reads the records of a log one after another from the first, through a large buffer. A head
// that ends at the end of the file or cannot be read whole, a spoiled marker and an impossible
// count of values end the records.
class TRecordReader {
public:
    TRecordReader(int Fd, int64_t Size) : Fd(Fd), Size(Size) {}

    // The next record's head, and Pos where its values start; false where the records end.
    bool Next(TLogRecord& Head, int64_t& Pos) {
        if (Offset + LogRecordHeadSize >= Size)
            return false;
        const char* At = Fetch(Offset, LogRecordHeadSize + LogDataMarkerSize);
        if (BufferStart + BufferLength < Offset + LogRecordHeadSize + LogDataMarkerSize)
            return false;
        std::memcpy(&Head, At, LogRecordHeadSize);
        if (Head.MarkerLength != 3 || std::memcmp(Head.Marker.data(), "fmt", 3) != 0 ||
            std::memcmp(At + LogRecordHeadSize, DataMarker, LogDataMarkerSize) != 0 ||
            Head.ValueCount < 0 || Head.ValueCount > LogMaxValueCount)
            return false;
        Pos = ValuesPos = Offset + LogRecordHeadSize + LogDataMarkerSize;
        ValueCount = Head.ValueCount;
        Offset = Pos + 2 * static_cast<int64_t>(ValueCount);
        return true;
    }
    // The values of the record Next gave last; those at or past the end of the file read as 0.
    std::span<const int16_t> Values() {
        const auto Bytes = 2 * static_cast<int64_t>(ValueCount);
        Scratch.assign(static_cast<size_t>(ValueCount), 0);
        const char* At = Fetch(ValuesPos, Bytes);
        const int64_t Available =
            std::clamp<int64_t>(BufferStart + BufferLength - ValuesPos, 0, Bytes);
        std::memcpy(Scratch.data(), At, static_cast<size_t>(Available));
        return Scratch;
    }
    // The end of the last record Next gave (the end of the header before the first).
    int64_t End() const { return Offset; }

private:
    // Makes [At, At + Need) available in Buffer as far as the file holds it.
    const char* Fetch(int64_t At, int64_t Need) {
        if (At < BufferStart || At + Need > BufferStart + BufferLength) {
            // No larger than what is left of the file: a small log costs a small buffer.
            const int64_t Chunk = std::min<int64_t>(LoadChunk, Size - At);
            Buffer.resize(static_cast<size_t>(std::max(Chunk, Need)));
            BufferStart = At;
            BufferLength = ReadAt(Fd, Buffer.data(), Buffer.size(), At);
        }
        return Buffer.data() + (At - BufferStart);
    }

    int Fd;
    int64_t Size;
    int64_t Offset = LogHeaderSize;
    std::vector<char> Buffer;
    int64_t BufferStart = 0, BufferLength = 0;
    int64_t ValuesPos = 0;
    int32_t ValueCount = 0;
    std::vector<int16_t> Scratch;
};

// Writing is ours alone: a second writer, in this process or another, is refused. Readers take
// no lock and are not disturbed.
bool LockForWriting(int Fd) {
    struct flock Lock {};
    Lock.l_type = F_WRLCK;
    Lock.l_whence = SEEK_SET;
    Lock.l_start = 0;
    Lock.l_len = 0;
    return fcntl(Fd, F_OFD_SETLK, &Lock) == 0;
}

bool HeldByWriter(int Fd) {
    struct flock Lock {};
    Lock.l_type = F_WRLCK;
    Lock.l_whence = SEEK_SET;
    Lock.l_start = 0;
    Lock.l_len = 0;
    return fcntl(Fd, F_OFD_GETLK, &Lock) != 0 || Lock.l_type != F_UNLCK;
}

// A file shorter than a header whose bytes are the start of one: what a crash or a full disk
// left between creating a log and writing its header.
bool UnfinishedHeader(const uint8_t* Bytes, int64_t Size) {
    static_assert(LogHeaderSize > 9);
    return Size < LogHeaderSize &&
           std::memcmp(Bytes, Signature, static_cast<size_t>(std::min<int64_t>(Size, 9))) == 0;
}

void PutTime(uint8_t* At, TDateTime Value) {
    std::memcpy(At, &Value, sizeof Value);
}

uint64_t PackRom(const std::array<uint16_t, 8>& Words) {
    uint64_t Rom = 0;
    for (int k = 7; k >= 0; --k)
        Rom = (Rom << 8) | (Words[static_cast<size_t>(k)] & 0xFFu);
    return Rom;
}

devices::TRom UnpackRom(uint64_t Rom) {
    devices::TRom Words{};
    for (size_t k = 0; k < 8; ++k)
        Words[k] = static_cast<int16_t>((Rom >> (8 * k)) & 0xFF);
    return Words;
}

// Texts compare byte by byte with only a-z folded; a prefix comes first.
int CompareNames(std::string_view A, std::string_view B) {
    const size_t N = std::min(A.size(), B.size());
    for (size_t i = 0; i < N; ++i) {
        auto Fold = [](char C) {
            const auto U = static_cast<unsigned char>(C);
            return U >= 'a' && U <= 'z' ? U - 32u : static_cast<unsigned>(U);
        };
        const unsigned a = Fold(A[i]), b = Fold(B[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

double Frac(TDateTime Value) {
    return Value - std::trunc(Value);
}

// A damaged file may hold any bit pattern as a time; not-a-number goes first, so that the
// order stays strict.
double Ordered(double Value) {
    return std::isnan(Value) ? -INFINITY : Value;
}

int IsoWeekNumber(TDateTime Value) {
    Value = platform::ClampDateTime(Value);
    const auto Days = static_cast<int64_t>(std::floor(Value));
    const int64_t Thursday = Days - platform::IsoDayOfWeek(Value) + 4;
    const int Year = platform::DecodeDateTime(static_cast<double>(Thursday)).Year;
    return static_cast<int>((Thursday - platform::DaysFromDate(Year, 1, 1)) / 7 + 1);
}

} // namespace

// ---- Filter -------------------------------------------------------------------------------

TLogDateTime::TLogDateTime(TLogFilter& Owner, TDateTime Now)
    : Owner(Owner), MaxDate(Now), MinDate(Now), MaxTime(Now), MinTime(Now) {}

void TLogDateTime::SetMaxDate(TDateTime Value) {
    MaxDate = Value;
    Owner.Changed();
}
void TLogDateTime::SetMinDate(TDateTime Value) {
    MinDate = Value;
    Owner.Changed();
}
void TLogDateTime::SetMaxTime(TDateTime Value) {
    MaxTime = Value;
    Owner.Changed();
}
void TLogDateTime::SetMinTime(TDateTime Value) {
    MinTime = Value;
    Owner.Changed();
}

TLogFilter::TLogFilter(TDataLog& Log, TDateTime Now) : Log(Log), DateTimes(*this, Now) {}

void TLogFilter::SetFamily(int Value) {
    Family = Value;
    Changed();
}

void TLogFilter::SetOption(TLogFilterOption Value) {
    Option = Value;
    Changed();
}

void TLogFilter::SetSensorID(const std::string& Value) {
    if (platform::CharCount(Value) > 16)
        return;
    SensorID = platform::UpperCase(Value);
}

void TLogFilter::SetSensorName(const std::string& Value) {
    if (platform::CharCount(Value) > LogMaxNameLength)
        return;
    SensorName = Value;
}

void TLogFilter::Changed() {
    Log.FilterChanged();
}

// ---- Log ----------------------------------------------------------------------------------

TDataLog::TDataLog(platform::TEventPump& Pump)
    : Pump(Pump), LogFilter(*this, Pump.Now()), Export(*this) {
    Name = "DSLog1";
    ComputeFileName();
}

TDataLog::~TDataLog() {
    CloseSequence(true);
}

std::string TDataLog::ErrorTextOf(int Code) {
    switch (Code) {
    case logOK:
        return "OK";
    case logErrAccessMode:
        return "Error log access mode";
    case logErrOpenRead:
        return "Cannot open log to read";
    case logErrCreate:
        return "Cannot create log";
    case logErrOpenWrite:
        return "Cannot open log to write";
    case logErrRead:
        return "Read error";
    case logErrWrite:
        return "Write error";
    case logErrNotLog:
        return "Not log file";
    default:
        return "Error unknow";
    }
}

std::string TDataLog::PeriodFileName(TLogType Type, TDateTime Now) {
    switch (Type) {
    case ltEveryDay:
        return "Day_" + FormatDateTime("dd_mm_yyyy", Now) + ".log";
    case ltEveryWeek:
        // The year is today's calendar year, also when the week belongs to the next or last.
        return "Week_" + std::to_string(IsoWeekNumber(Now)) + FormatDateTime("_yyyy", Now) + ".log";
    case ltEveryMonth:
        return "Month_" + FormatDateTime("mm_yyyy", Now) + ".log";
    case ltEveryYear:
        return "Year_" + FormatDateTime("yyyy", Now) + ".log";
    case ltUser:
    default:
        return "user.log";
    }
}

bool TDataLog::PeriodPassed(TLogType Type, TDateTime Created, TDateTime Now) {
    switch (Type) {
    case ltEveryDay:
        return devices::DayDiff(Created, Now) != 0;
    case ltEveryWeek:
        return devices::WeekDiff(Created, Now) != 0;
    case ltEveryMonth:
        return devices::MonthDiff(Created, Now) != 0;
    case ltEveryYear:
        return devices::YearDiff(Created, Now) != 0;
    case ltUser:
    default:
        return false;
    }
}

void TDataLog::ComputeFileName() {
    std::string Name = PeriodFileName(LogType, Pump.Now());
    if (OnFilenameQuery)
        OnFilenameQuery(this, LogType, Name);
    FileName = Name;
}

void TDataLog::FollowClock() {
    if (!IsOpen)
        return;
    std::string Name = PeriodFileName(LogType, Pump.Now());
    if (OnFilenameQuery)
        OnFilenameQuery(this, LogType, Name);
    if (Name != FileName)
        SetOpen(true);
}

void TDataLog::SetFileName(const std::string&) {
    const bool WasOpen = IsOpen;
    CloseSequence(false);
    ComputeFileName();
    if (WasOpen)
        OpenSequence();
}

void TDataLog::SetOpen(bool Value) {
    if (Value) {
        // The name is computed anew first, closing the log if it was open.
        if (IsOpen)
            CloseSequence(false);
        ComputeFileName();
        OpenSequence();
    } else {
        CloseSequence(false);
    }
}

void TDataLog::Reopen() {
    const bool WasOpen = IsOpen;
    CloseSequence(false);
    if (WasOpen) {
        // Every open asks for the name anew: the viewer switches files by changing the mode.
        ComputeFileName();
        OpenSequence();
    }
}

void TDataLog::SetOpenMode(TLogParam Value) {
    OpenMode = Value;
    Reopen();
}

void TDataLog::SetFiltered(bool Value) {
    Filtered = Value;
    Reopen();
}

void TDataLog::SetLogType(TLogType Value) {
    LogType = Value;
    SetFileName(FileName);
}

void TDataLog::SetMaxSize(int Kilobytes) {
    if (Kilobytes > 0)
        MaxSize = Kilobytes;
}

void TDataLog::FilterChanged() {
    if (Filtered)
        Reopen();
}

TDateTime TDataLog::HeaderTime(int Offset) const {
    TDateTime Value;
    std::memcpy(&Value, Header.data() + Offset, sizeof Value);
    return Value;
}

TDateTime TDataLog::CreatedTime() const {
    return IsOpen ? HeaderTime(16) : -1;
}
TDateTime TDataLog::ClosedTime() const {
    return IsOpen ? HeaderTime(24) : -1;
}

int TDataLog::CreateFile() {
    std::array<uint8_t, LogHeaderSize> Fresh{};
    std::memcpy(Fresh.data(), Signature, 9);
    PutTime(Fresh.data() + 16, Pump.Now());
    PutTime(Fresh.data() + 24, Pump.Now());
    const int New = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (New < 0) {
        Reason = std::strerror(errno);
        return logErrCreate;
    }
    if (!WriteAt(New, Fresh.data(), Fresh.size(), 0)) {
        // No empty file stays behind to block the next try.
        Reason = std::strerror(errno);
        ::close(New);
        ::unlink(FileName.c_str());
        return logErrCreate;
    }
    ::close(New);
    return logOK;
}

int TDataLog::OpenFile() {
    const int Failed = OpenMode == TLogParam::Read ? logErrOpenRead : logErrOpenWrite;
    struct stat St {};
    if (stat(FileName.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
        Reason = "not a regular file";
        return Failed;
    }
    // Readers never need write access and never take the writer's lock; where they may write
    // they still refresh the Closed time at close.
    Writable = true;
    Fd = ::open(FileName.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0 && OpenMode == TLogParam::Read &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        Writable = false;
        Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (Fd < 0) {
        Reason = std::strerror(errno);
        return Failed;
    }
    if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        Reason = "not a regular file";
        return Failed;
    }
    if (OpenMode == TLogParam::Write && !LockForWriting(Fd)) {
        Reason = "written by another program";
        return Failed;
    }
    return logOK;
}

int TDataLog::ReadHeader() {
    Header = {};
    const int64_t Size = FileSize(Fd);
    const auto Got = ReadAt(Fd, Header.data(), Header.size(), 0);
    if (Got >= LogHeaderSize && std::memcmp(Header.data(), Signature, 9) == 0)
        return logOK;
    if (OpenMode == TLogParam::Write && Got == Size && UnfinishedHeader(Header.data(), Size)) {
        // Our own log whose header was never finished: it holds no record, so it starts anew.
        if (ftruncate(Fd, 0) == 0 && WriteFreshHeader())
            return logOK;
        Reason = std::strerror(errno);
        return logErrWrite;
    }
    return logErrNotLog;
}

void TDataLog::OpenSequence() {
    if (OnBeforeOpenLog)
        OnBeforeOpenLog(this);
    Reason.clear();
    WriteFailing = false;
    struct stat St {};
    int Result = lstat(FileName.c_str(), &St) != 0 && errno == ENOENT ? CreateFile() : logOK;
    if (Result == logOK)
        Result = OpenFile();
    if (Result == logOK)
        Result = ReadHeader();
    if (Result == logOK) {
        WindowLength = 0;
        if (OpenMode == TLogParam::Read)
            Load();
        else
            WritePos = FileSize(Fd);
    } else if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    LastErr = Result;
    IsOpen = Result == logOK;
    if (IsOpen) {
        if (OnOpenLog)
            OnOpenLog(this);
    } else {
        Entries.clear();
        if (OnError)
            OnError(this, Result, LastErrorText());
    }
}

void TDataLog::CloseSequence(bool Destroying) {
    if (IsOpen && Fd >= 0) {
        ReadAt(Fd, Header.data(), Header.size(), 0);
        PutTime(Header.data() + 24, Pump.Now());
        if (OpenMode == TLogParam::Write)
            WriteAt(Fd, Header.data(), Header.size(), 0);
        else if (Writable && !HeldByWriter(Fd))
            // A reader touches only the Closed time, and not while a writer has the file.
            WriteAt(Fd, Header.data() + 24, sizeof(TDateTime), 24);
        ::close(Fd);
        Fd = -1;
    }
    IsOpen = false;
    Entries.clear();
    Entries.shrink_to_fit();
    Names.clear();
    NamesUtf8.clear();
    NameIndexOf.clear();
    NameMatches.clear();
    SensorCache.clear();
    WindowLength = 0;
    if (!Destroying && OnCloseLog)
        OnCloseLog(this);
}

// ---- Writing ------------------------------------------------------------------------------

void TDataLog::WriteRecord(const TSensorInfo& Sensor) {
    if (!IsOpen)
        return;
    if (OpenMode != TLogParam::Write) {
        LastErr = logErrAccessMode;
        return;
    }
    const auto N = static_cast<int32_t>(std::min<size_t>(Sensor.Values.size(), LogMaxValueCount));
    TLogRecord Head;
    Head.DateTime = Pump.Now();
    for (size_t k = 0; k < 8; ++k)
        Head.ROM[k] = static_cast<uint16_t>(Sensor.ROM[k] & 0xFF);
    const std::string Name = platform::Utf8ToCp1251(Sensor.Name);
    Head.NameLength = static_cast<uint8_t>(std::min<size_t>(Name.size(), LogMaxNameLength));
    std::memcpy(Head.Name.data(), Name.data(), Head.NameLength);
    Head.ValueCount = N;

    std::string Record(LogRecordHeadSize + LogDataMarkerSize + 2 * static_cast<size_t>(N), '\0');
    std::memcpy(Record.data(), &Head, LogRecordHeadSize);
    std::memcpy(Record.data() + LogRecordHeadSize, DataMarker, LogDataMarkerSize);
    std::memcpy(Record.data() + LogRecordHeadSize + LogDataMarkerSize, Sensor.Values.data(),
                2 * static_cast<size_t>(N));
    WindowLength = 0;
    if (!WriteAt(Fd, Record.data(), Record.size(), WritePos)) {
        // The file stays as it was before this record, so every record after it can be read;
        // the next record tries again. The failure is reported once, and so is the recovery.
        Reason = std::strerror(errno);
        [[maybe_unused]] const int Cut = ftruncate(Fd, static_cast<off_t>(WritePos));
        LastErr = logErrWrite;
        if (!WriteFailing && OnError)
            OnError(this, LastErr, LastErrorText());
        WriteFailing = true;
        return;
    }
    WritePos += static_cast<int64_t>(Record.size());
    if (WriteFailing) {
        WriteFailing = false;
        Reason.clear();
        if (OnError)
            OnError(this, logOK, "written again");
    }
    Reason.clear();
    LastErr = logOK;

    CheckSize();
    CheckPeriod();
}

bool TDataLog::WriteFreshHeader() {
    const TDateTime Now = Pump.Now();
    std::memcpy(Header.data(), Signature, 9); // reserved bytes stay as they were
    PutTime(Header.data() + 16, Now);
    PutTime(Header.data() + 24, Now);
    WritePos = LogHeaderSize;
    return WriteAt(Fd, Header.data(), Header.size(), 0);
}

void TDataLog::CheckSize() {
    if (!IsOpen || OpenMode != TLogParam::Write)
        return;
    if (FileSize(Fd) <= static_cast<int64_t>(MaxSize) * 1024)
        return;
    std::string TransferFile = FileName;
    bool Truncate = false;
    if (OnMaxSize)
        OnMaxSize(this, TransferFile, Truncate);
    const std::string Target = platform::Trim(TransferFile);
    bool Copied = true;
    if (platform::UpperCase(Target) != platform::UpperCase(platform::Trim(FileName))) {
        std::string Content(static_cast<size_t>(FileSize(Fd)), '\0');
        Copied =
            ReadAt(Fd, Content.data(), Content.size(), 0) == static_cast<ssize_t>(Content.size()) &&
            platform::WriteFileAtomically(Target, Content);
    }
    // Records are only thrown away once they are safe in the transfer file (or when no copy
    // was asked for). A failed copy leaves the log as it is, and the next record tries again.
    if (Truncate && Copied) {
        // Should the cut fail, the fresh header still makes the old records unreachable.
        [[maybe_unused]] const int Cut = ftruncate(Fd, 0);
        WriteFreshHeader();
    }
}

void TDataLog::CheckPeriod() {
    if (!IsOpen)
        return;
    if (PeriodPassed(LogType, HeaderTime(16), Pump.Now()))
        SetFileName(FileName);
}

// ---- Loading ------------------------------------------------------------------------------

uint32_t TDataLog::InternName(std::string_view Raw) {
    // Readings come in runs of a few sensors, so the last names are checked first.
    const auto Last = Names.size();
    for (size_t i = Last; i > 0 && i + 4 > Last; --i)
        if (Names[i - 1] == Raw)
            return static_cast<uint32_t>(i - 1);
    auto [It, Added] = NameIndexOf.try_emplace(std::string(Raw), static_cast<uint32_t>(Last));
    if (Added) {
        Names.emplace_back(Raw);
        NameMatches.push_back(-1);
    }
    return It->second;
}

bool TDataLog::Accept(const TLogRecord& Head, uint32_t NameIndex, int64_t Pos) {
    if (!Filtered)
        return true;
    const TLogFilterOption Option = LogFilter.GetOption();
    if (Option == 0)
        return true;
    if (Option & lfoSensorID) {
        std::array<uint16_t, 8> Words = Head.ROM;
        devices::TRom Rom{};
        for (size_t k = 0; k < 8; ++k)
            Rom[k] = static_cast<int16_t>(Words[k]);
        if (devices::SerialIdOf(Rom) != LogFilter.GetSensorID())
            return false;
    }
    if (Option & lfoSensorName) {
        int8_t& Match = NameMatches[NameIndex];
        if (Match < 0) {
            const std::string Name = platform::Cp1251ToUtf8(Names[NameIndex]);
            Match = platform::UpperCase(platform::Trim(Name)) ==
                    platform::UpperCase(platform::Trim(LogFilter.GetSensorName()));
        }
        if (!Match)
            return false;
    }
    if ((Option & lfoFamily) && Head.ROM[0] != LogFilter.GetFamily())
        return false;
    const TLogDateTime& Range = LogFilter.LogDateTime();
    if (Option & lfoDate) {
        if (devices::CompareDatePart(Head.DateTime, Range.GetMaxDate()) > 0 ||
            devices::CompareDatePart(Head.DateTime, Range.GetMinDate()) < 0)
            return false;
    }
    if (Option & lfoTime) {
        if (devices::CompareTimePart(Head.DateTime, Range.GetMaxTime()) > 0 ||
            devices::CompareTimePart(Head.DateTime, Range.GetMinTime()) < 0)
            return false;
    }
    if ((Option & lfoUser) && OnFilter) {
        bool Keep = true;
        const TLogRecord Copy = Head;
        OnFilter(this, Copy, Pos, Keep);
        return Keep;
    }
    return true;
}

void TDataLog::Load() {
    Entries.clear();
    Skipped = 0;
    const int64_t Size = FileSize(Fd);
    Entries.reserve(static_cast<size_t>(std::max<int64_t>(0, Size - LogHeaderSize) / 103 + 1));
    TRecordReader Reader(Fd, Size);
    TLogRecord Head;
    int64_t Pos = 0;
    while (Reader.Next(Head, Pos)) {
        const std::string_view RawName(Head.Name.data(),
                                       std::min<size_t>(Head.NameLength, LogMaxNameLength));
        const uint32_t NameIndex = InternName(RawName);
        if (!Accept(Head, NameIndex, Pos))
            continue;
        Entries.push_back({Head.DateTime, Pos, PackRom(Head.ROM), NameIndex, Head.ValueCount});
    }
    Skipped = std::max<int64_t>(0, Size - Reader.End());
    if (Entries.capacity() > Entries.size() + Entries.size() / 8)
        Entries.shrink_to_fit();
    SortEntries();
}

namespace {

// The file at Path opened for reading when it is a data log (its size in Size); -1 when not.
int OpenLogForScan(const std::string& Path, int64_t& Size, uint8_t (&Header)[LogHeaderSize]) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    struct stat St {};
    if (fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) &&
        ReadAt(Fd, Header, LogHeaderSize, 0) == LogHeaderSize &&
        std::memcmp(Header, Signature, 9) == 0) {
        Size = static_cast<int64_t>(St.st_size);
        return Fd;
    }
    ::close(Fd);
    return -1;
}

} // namespace

bool ScanDataLog(const std::string& Path, const TRecordVisitor& Visit) {
    int64_t Size = 0;
    uint8_t Header[LogHeaderSize];
    const int Fd = OpenLogForScan(Path, Size, Header);
    if (Fd < 0)
        return false;
    TRecordReader Reader(Fd, Size);
    TLogRecord Record;
    int64_t Pos = 0;
    while (Reader.Next(Record, Pos))
        Visit(Record, Reader.Values());
    ::close(Fd);
    return true;
}

std::optional<TDateTime> DataLogCreatedTime(const std::string& Path) {
    int64_t Size = 0;
    uint8_t Header[LogHeaderSize];
    const int Fd = OpenLogForScan(Path, Size, Header);
    if (Fd < 0)
        return std::nullopt;
    ::close(Fd);
    TDateTime Created;
    std::memcpy(&Created, Header + 16, sizeof Created);
    return Created;
}

// ---- Items --------------------------------------------------------------------------------

void TDataLog::ReadValues(int64_t Pos, std::span<int16_t> Values) const {
    std::fill(Values.begin(), Values.end(), int16_t{0});
    if (Fd < 0 || Values.empty() || Pos < 0)
        return;
    const auto Bytes = static_cast<int64_t>(Values.size_bytes());
    for (const THotValues& H : Hot)
        if (H.Values && H.Pos == Pos && static_cast<size_t>(H.Count) >= Values.size()) {
            std::copy_n(H.Values, Values.size(), Values.begin());
            return;
        }
    if (Bytes > WindowSize / 2) {
        ReadAt(Fd, Values.data(), Values.size_bytes(), Pos);
        return;
    }
    if (Pos < WindowStart || Pos + Bytes > WindowStart + WindowLength) {
        // Near the last window the reader is walking through the file: read a large window
        // centred on the request (items are fetched forwards as often as backwards). Far from
        // it the reader jumps about, and a small block is enough.
        const bool Walking = WindowLength > 0 && Pos >= WindowStart - WindowSize &&
                             Pos < WindowStart + WindowLength + WindowSize;
        const int64_t Size = Walking ? WindowSize : std::max<int64_t>(4096, Bytes);
        Window.resize(static_cast<size_t>(std::max<int64_t>(Size, Bytes)));
        WindowStart = std::max<int64_t>(0, Pos - (Walking ? Size / 2 : 0));
        WindowLength = ReadAt(Fd, Window.data(), static_cast<size_t>(Size), WindowStart);
    }
    const int64_t Available = std::clamp<int64_t>(WindowStart + WindowLength - Pos, 0, Bytes);
    std::memcpy(Values.data(), Window.data() + (Pos - WindowStart), static_cast<size_t>(Available));
}

std::vector<int16_t> TDataLog::ReadValues(int64_t Pos, int Count) const {
    std::vector<int16_t> Values(static_cast<size_t>(std::max(Count, 0)));
    ReadValues(Pos, Values);
    return Values;
}

void TDataLog::ItemValues(int Index, std::vector<int16_t>& Values) const {
    const TEntry& E = Entries[static_cast<size_t>(Index)];
    Values.resize(static_cast<size_t>(E.ValueCount));
    ReadValues(E.Pos, Values);
}

TDateTime TDataLog::ItemTime(int Index) const {
    return Entries[static_cast<size_t>(Index)].Time;
}

int TDataLog::ItemFamily(int Index) const {
    return static_cast<int>(Entries[static_cast<size_t>(Index)].Rom & 0xFF);
}

const std::string& TDataLog::ItemSerialID(int Index) const {
    return Prototype(Entries.at(static_cast<size_t>(Index)).Rom).SerialID;
}

const TSensorInfo& TDataLog::Prototype(uint64_t Rom) const {
    auto It = SensorCache.find(Rom);
    if (It == SensorCache.end()) {
        if (SensorCache.size() >= 4096) // a log of many sensors: keep the cache small
            SensorCache.clear();
        It = SensorCache.emplace(Rom, TSensorInfo(UnpackRom(Rom))).first;
    }
    return It->second;
}

const std::string& TDataLog::NameOf(uint32_t NameIndex) const {
    if (NamesUtf8.size() < Names.size())
        NamesUtf8.resize(Names.size());
    std::string& Name = NamesUtf8[NameIndex];
    if (Name.empty() && !Names[NameIndex].empty())
        Name = platform::Cp1251ToUtf8(Names[NameIndex]);
    return Name;
}

TLogItem TDataLog::MakeItem(const TEntry& E) const {
    TLogItem Item{Prototype(E.Rom), E.Pos, E.ValueCount, E.Time};
    Item.Sensor.Name = NameOf(E.NameIndex);
    return Item;
}

std::optional<TLogItem> TDataLog::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        return std::nullopt;
    TLogItem Item = MakeItem(Entries[static_cast<size_t>(Index)]);
    Item.Sensor.Values.resize(static_cast<size_t>(Item.ValueCount));
    ReadValues(Item.Pos, Item.Sensor.Values);
    return Item;
}

// ---- Sorting ------------------------------------------------------------------------------

void TDataLog::Sort(int Kind, bool Ascending) {
    CurrentSortKind = Kind;
    CurrentAscending = Ascending;
    if (OnSortBegin)
        OnSortBegin(this);
    SortEntries();
    if (OnSortEnd)
        OnSortEnd(this);
}

void TDataLog::SortEntries() {
    const int Kind = CurrentSortKind;
    const bool Ascending = Kind == 0 ? false : CurrentAscending;
    auto Run = [&](auto Key) {
        if (Ascending)
            std::sort(Entries.begin(), Entries.end(),
                      [&](const TEntry& A, const TEntry& B) { return Key(A) < Key(B); });
        else
            std::sort(Entries.begin(), Entries.end(),
                      [&](const TEntry& A, const TEntry& B) { return Key(B) < Key(A); });
    };
    // Readings less than 1 ms apart count as equal, and equal items may come in any order, so
    // ordering by the exact time is one of the allowed orders (and a strict one, as sorting needs).
    switch (Kind) {
    case 0:
    case 1:
        Run([](const TEntry& E) { return Ordered(E.Time); });
        break;
    case 2:
        Run([](const TEntry& E) { return Ordered(std::trunc(E.Time)); });
        break;
    case 3:
        Run([](const TEntry& E) { return Ordered(Frac(E.Time)); });
        break;
    case 4:
        // The serial text is the ROM bytes from the last to the first in hexadecimal, so it
        // orders as the ROM read as one number with byte 7 highest.
        Run([](const TEntry& E) { return E.Rom; });
        break;
    case 5: {
        std::vector<uint32_t> Order(Names.size());
        for (uint32_t i = 0; i < Order.size(); ++i)
            Order[i] = i;
        std::sort(Order.begin(), Order.end(),
                  [&](uint32_t A, uint32_t B) { return CompareNames(Names[A], Names[B]) < 0; });
        std::vector<uint32_t> Rank(Names.size());
        for (size_t i = 0; i < Order.size(); ++i)
            Rank[Order[i]] = i > 0 && CompareNames(Names[Order[i - 1]], Names[Order[i]]) == 0
                                 ? Rank[Order[i - 1]]
                                 : static_cast<uint32_t>(i);
        Run([&](const TEntry& E) { return Rank[E.NameIndex]; });
        break;
    }
    case 6:
        Run([](const TEntry& E) { return E.Rom & 0xFF; });
        break;
    case 7:
        if (OnSortKey) {
            SortByKey();
        } else if (OnCustomSort) {
            // The handler reads values for every comparison: read them all once, in file
            // order, and serve the two items of each comparison from memory.
            struct TWork {
                TEntry Entry;
                size_t Offset;
            };
            std::vector<uint32_t> ByPos(Entries.size());
            for (uint32_t i = 0; i < ByPos.size(); ++i)
                ByPos[i] = i;
            std::sort(ByPos.begin(), ByPos.end(),
                      [this](uint32_t A, uint32_t B) { return Entries[A].Pos < Entries[B].Pos; });
            std::vector<TWork> Work(Entries.size());
            std::vector<int16_t> All;
            for (const uint32_t i : ByPos) {
                const TEntry& E = Entries[i];
                Work[i] = {E, All.size()};
                All.resize(All.size() + static_cast<size_t>(E.ValueCount));
                ReadValues(E.Pos, std::span<int16_t>(All.data() + Work[i].Offset,
                                                     static_cast<size_t>(E.ValueCount)));
            }
            ByPos = {};
            // Two items are refilled for every comparison; only what differs is copied.
            struct TScratch {
                TLogItem Item;
                uint64_t Rom;
                uint32_t NameIndex;
            };
            auto Fill = [&](TScratch& S, THotValues& H, const TWork& W) {
                const TEntry& E = W.Entry;
                if (S.Rom != E.Rom) {
                    const TSensorInfo& P = Prototype(E.Rom);
                    S.Item.Sensor.ROM = P.ROM;
                    S.Item.Sensor.SerialID = P.SerialID;
                    S.Rom = E.Rom;
                }
                if (S.NameIndex != E.NameIndex) {
                    S.Item.Sensor.Name = NameOf(E.NameIndex);
                    S.NameIndex = E.NameIndex;
                }
                S.Item.Pos = E.Pos;
                S.Item.ValueCount = E.ValueCount;
                S.Item.DateTime = E.Time;
                H = {E.Pos, All.data() + W.Offset, E.ValueCount};
            };
            if (!Entries.empty()) {
                const TEntry& First = Entries.front();
                TScratch S1{MakeItem(First), First.Rom, First.NameIndex};
                TScratch S2 = S1;
                // A handler need not be consistent; a merge sort stays within bounds whatever
                // it says.
                std::stable_sort(Work.begin(), Work.end(), [&](const TWork& A, const TWork& B) {
                    Fill(S1, Hot[0], A);
                    Fill(S2, Hot[1], B);
                    int Result = 0;
                    OnCustomSort(this, S1.Item, S2.Item, CurrentAscending, Result);
                    return CurrentAscending ? Result < 0 : Result > 0;
                });
                Hot = {};
                for (size_t i = 0; i < Work.size(); ++i)
                    Entries[i] = Work[i].Entry;
            }
        }
        break;
    default:
        break; // all items equal
    }
}

void TDataLog::SortByKey() {
    const size_t N = Entries.size();
    // Read the values in file order, so the reads go through the file once.
    std::vector<std::pair<int64_t, uint32_t>> ByPos(N);
    for (uint32_t i = 0; i < N; ++i)
        ByPos[i] = {Entries[i].Pos, i};
    std::sort(ByPos.begin(), ByPos.end());
    std::vector<std::pair<double, uint32_t>> Keys(N);
    std::vector<int16_t> Values;
    for (const auto& [Pos, i] : ByPos) {
        const TEntry& E = Entries[i];
        Values.resize(static_cast<size_t>(E.ValueCount));
        ReadValues(E.Pos, Values);
        double Key = 0;
        OnSortKey(this, static_cast<int>(E.Rom & 0xFF), Values, CurrentAscending, Key);
        Keys[i] = {Ordered(Key), i};
    }
    ByPos = {};
    if (CurrentAscending)
        std::sort(Keys.begin(), Keys.end(),
                  [](const auto& A, const auto& B) { return A.first < B.first; });
    else
        std::sort(Keys.begin(), Keys.end(),
                  [](const auto& A, const auto& B) { return B.first < A.first; });
    std::vector<TEntry> Sorted;
    Sorted.reserve(N);
    for (const auto& K : Keys)
        Sorted.push_back(Entries[K.second]);
    Entries = std::move(Sorted);
}

} // namespace vantrel::log
