#pragma once
// The data log: binary files of readings, named by period, written while monitoring runs and
// loaded, filtered, sorted and exported by the viewer.
//
// File layout (little-endian): a 32-byte header (length byte 8, "DSLOG1.0", 7 reserved bytes,
// Created and Closed as TDateTime), then records: a 72-byte head (TLogRecord), the 5-byte data
// marker (length byte 4, "data") and N signed 16-bit values.
//
// A loaded log keeps only a small entry per record (time, ROM, name index, value position and
// count); values stay in the file and are read each time an item is fetched.

#include "devices/DeviceRecord.h"
#include "devices/SensorLog.h"
#include "platform/EventPump.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::log {

using devices::TComponent;
using devices::TSensorInfo;
using platform::TDateTime;

static_assert(std::endian::native == std::endian::little, "log files are little-endian");

enum TLogType { ltUser = 0, ltEveryDay, ltEveryWeek, ltEveryMonth, ltEveryYear };
enum class TLogParam { Read = 0, Write };

// Filter options: a set in one byte.
using TLogFilterOption = uint8_t;
inline constexpr TLogFilterOption lfoDate = 1 << 0;
inline constexpr TLogFilterOption lfoTime = 1 << 1;
inline constexpr TLogFilterOption lfoFamily = 1 << 2;
inline constexpr TLogFilterOption lfoSensorID = 1 << 3;
inline constexpr TLogFilterOption lfoSensorName = 1 << 4;
inline constexpr TLogFilterOption lfoUser = 1 << 5;

// Result codes of opening and writing.
inline constexpr int logOK = 0;
inline constexpr int logErrAccessMode = -1;
inline constexpr int logErrOpenRead = -2;
inline constexpr int logErrCreate = -3;
inline constexpr int logErrOpenWrite = -4;
inline constexpr int logErrRead = -5;
inline constexpr int logErrWrite = -6;
inline constexpr int logErrNotLog = -7;

inline constexpr int LogHeaderSize = 32;
inline constexpr int LogRecordHeadSize = 72;
inline constexpr int LogDataMarkerSize = 5;
inline constexpr int LogMaxNameLength = 30;
inline constexpr int LogMaxValueCount = 32767;

// The record head exactly as it lies in the file.
struct TLogRecord {
    uint8_t MarkerLength = 3;
    std::array<char, 3> Marker{'f', 'm', 't'};
    std::array<uint8_t, 4> Padding1{};
    double DateTime = 0;
    std::array<uint16_t, 8> ROM{};
    uint8_t NameLength = 0;
    std::array<char, LogMaxNameLength> Name{};
    uint8_t Padding2 = 0;
    int32_t ValueCount = 0;
    std::array<uint8_t, 4> Padding3{};
};
static_assert(sizeof(TLogRecord) == LogRecordHeadSize);

// One loaded record, as it is handed out: a sensor record made from the head, the position of
// the values in the file, their count and the time of the reading.
struct TLogItem {
    TSensorInfo Sensor;
    int64_t Pos = 0;
    int32_t ValueCount = 0;
    TDateTime DateTime = 0;
};

// Reads the data log at Path from its first record to its last without loading it and without
// changing the file: Visit gets each record's head and values in file order, as a loaded log
// would hold them. False when the file cannot be opened or is not a data log.
using TRecordVisitor = std::function<void(const TLogRecord& Head, std::span<const int16_t> Values)>;
[[nodiscard]] bool ScanDataLog(const std::string& Path, const TRecordVisitor& Visit);
// The time the data log at Path was created, from its header; nothing when it is not a data log.
std::optional<TDateTime> DataLogCreatedTime(const std::string& Path);

class TDataLog;
class TLogFilter;

class TLogDateTime {
public:
    TLogDateTime(TLogFilter& Owner, TDateTime Now);
    TDateTime GetMaxDate() const { return MaxDate; }
    TDateTime GetMinDate() const { return MinDate; }
    TDateTime GetMaxTime() const { return MaxTime; }
    TDateTime GetMinTime() const { return MinTime; }
    void SetMaxDate(TDateTime Value);
    void SetMinDate(TDateTime Value);
    void SetMaxTime(TDateTime Value);
    void SetMinTime(TDateTime Value);

private:
    TLogFilter& Owner;
    TDateTime MaxDate, MinDate, MaxTime, MinTime;
};

class TLogFilter {
public:
    TLogFilter(TDataLog& Log, TDateTime Now);
    int GetFamily() const { return Family; }
    void SetFamily(int Value);
    TLogFilterOption GetOption() const { return Option; }
    void SetOption(TLogFilterOption Value);
    const std::string& GetSensorID() const { return SensorID; }
    // Longer than 16 characters: ignored. Stored in upper case.
    void SetSensorID(const std::string& Value);
    const std::string& GetSensorName() const { return SensorName; }
    // Longer than 30 characters: ignored.
    void SetSensorName(const std::string& Value);
    TLogDateTime& LogDateTime() { return DateTimes; }
    const TLogDateTime& LogDateTime() const { return DateTimes; }

    // Tells the log that the filter changed.
    void Changed();

private:
    TDataLog& Log;
    int Family = 0;
    TLogFilterOption Option = 0;
    std::string SensorID, SensorName;
    TLogDateTime DateTimes;
};

enum TLogExportType { etTxt = 0, etCSV, etHTML };

enum TExportItemType {
    eitCaptionDate = 0,
    eitCaptionTime,
    eitCaptionName,
    eitCaptionID,
    eitCaptionData,
    eitCaptionExtra,
    eitDate,
    eitTime,
    eitName,
    eitID,
    eitData,
    eitExtra,
    eitTitle,
    eitFrom,
    eitTo,
    eitCount,
    eitCellPrefix,
    eitDataPrefix,
    eitExtraPrefix
};

class TLogExport {
public:
    explicit TLogExport(TDataLog& Log) : Log(Log) {}
    std::string FileName;
    TLogExportType ExportType = etTxt;
    int iFrom = -1;
    int iTo = 0;
    // The words around the period ("С <from> по <to>") and of the HTML link back to the top,
    // in the interface language.
    std::string FromWord = "С";
    std::string ToWord = "по";
    std::string TopLink = "Начало";

    // Writes FileName in the chosen format. False when the log has no items (nothing is
    // written) and when the file cannot be written; then Error() names the file and the cause.
    bool Execute();
    const std::string& Error() const { return LastErrorText; }
    // The lines Execute would write (UTF-8, without line ends); empty when the log is empty.
    std::vector<std::string> Lines();

private:
    TDataLog& Log;
    std::string LastErrorText;
};

using TLogErrorEvent =
    std::function<void(TComponent* Sender, int Err, const std::string& ErrString)>;
using TMaxSizeEvent =
    std::function<void(TComponent* Sender, std::string& TransferFile, bool& Truncate)>;
using TLogFilterEvent =
    std::function<void(TComponent* Sender, const TLogRecord& Rec, int64_t Pos, bool& Accept)>;
using TCustomSortEvent = std::function<void(TComponent* Sender, const TLogItem& Item1,
                                            const TLogItem& Item2, bool Ascending, int& Result)>;
// A faster way to a custom order: the handler gives each item a number, and the items are
// ordered by it as a comparison of those numbers would order them. The values are read in file
// order, once per item, instead of twice per comparison. When set, it is used for sort kind 7
// in place of OnCustomSort.
using TSortKeyEvent = std::function<void(
    TComponent* Sender, int Family, std::span<const int16_t> Values, bool Ascending, double& Key)>;
using TExportItemEvent =
    std::function<void(TComponent* Sender, const TLogItem* Item, TExportItemType ExportItemType,
                       std::string& ExportStr)>;
using TFilenameQueryEvent =
    std::function<void(TComponent* Sender, TLogType LogType, std::string& FileName)>;

class TDataLog : public TComponent, public devices::TSensorLog {
public:
    explicit TDataLog(platform::TEventPump& Pump);
    ~TDataLog() override;
    TDataLog(const TDataLog&) = delete;
    TDataLog& operator=(const TDataLog&) = delete;

    // Published properties.
    const std::string& GetFileName() const { return FileName; }
    // Any value: closes, computes the name anew, reopens if it was open.
    void SetFileName(const std::string& Value);
    bool GetOpen() const override { return IsOpen; }
    void SetOpen(bool Value);
    // Reopens an open log under the name the clock gives now, when that differs from its own
    // (the clock was set to another period, forward or back).
    void FollowClock();
    TLogParam GetOpenMode() const { return OpenMode; }
    void SetOpenMode(TLogParam Value);
    int GetMaxSize() const { return MaxSize; }
    void SetMaxSize(int Kilobytes);
    int32_t GetSession_Handle() const { return SessionHandle; }
    void SetSession_Handle(int32_t Handle) override { SessionHandle = Handle; }
    bool GetFiltered() const { return Filtered; }
    void SetFiltered(bool Value);
    TLogFilter& Filter() { return LogFilter; }
    const TLogFilter& Filter() const { return LogFilter; }
    TLogExport& LogExport() { return Export; }
    TLogType GetLogType() const { return LogType; }
    void SetLogType(TLogType Value);

    // Events.
    devices::TNotifyEvent OnCloseLog;
    TLogErrorEvent OnError;
    TMaxSizeEvent OnMaxSize;
    devices::TNotifyEvent OnBeforeOpenLog;
    devices::TNotifyEvent OnOpenLog;
    TLogFilterEvent OnFilter;
    TCustomSortEvent OnCustomSort;
    TSortKeyEvent OnSortKey;
    TExportItemEvent OnExportItem;
    devices::TNotifyEvent OnSortBegin;
    devices::TNotifyEvent OnSortEnd;
    TFilenameQueryEvent OnFilenameQuery;

    // Operations.
    // A record that cannot be written (a full disk) leaves the file as it was: LastError is
    // logErrWrite, and OnError is called once for a run of failures, then once more with logOK
    // and "written again" when a record is written again.
    void WriteRecord(const TSensorInfo& Sensor) override;
    int LastError() const { return LastErr; }
    // The text of LastError, with the system's reason where there is one
    // ("Write error: No space left on device").
    std::string LastErrorText() const {
        return Reason.empty() ? ErrorTextOf(LastErr) : ErrorTextOf(LastErr) + ": " + Reason;
    }
    TDateTime CreatedTime() const;
    TDateTime ClosedTime() const;

    int Count() const { return static_cast<int>(Entries.size()); }
    // Bytes at the end of the file that the last load could not read as records (a file cut
    // short or damaged there); 0 for a whole file.
    int64_t SkippedBytes() const { return Skipped; }
    // The item at Index with its values read from the file; nothing outside 0..Count-1.
    std::optional<TLogItem> Items(int Index) const;
    // Time, family and the values of item Index without building its sensor record.
    TDateTime ItemTime(int Index) const;
    int ItemFamily(int Index) const;
    // The serial number text of item Index's sensor, without building its record.
    const std::string& ItemSerialID(int Index) const;
    // Count values stored at Pos; values at or past the end of the file read as 0.
    std::vector<int16_t> ReadValues(int64_t Pos, int Count) const;
    void ReadValues(int64_t Pos, std::span<int16_t> Values) const;
    void ItemValues(int Index, std::vector<int16_t>& Values) const;
    void Sort(int Kind, bool Ascending);
    int SortKind() const { return CurrentSortKind; }
    bool SortAscending() const { return CurrentAscending; }

    static std::string ErrorTextOf(int Code);
    // The name of the period's file for a moment (without folder).
    static std::string PeriodFileName(TLogType Type, TDateTime Now);
    // Whether a file created at Created is due to be replaced at Now.
    static bool PeriodPassed(TLogType Type, TDateTime Created, TDateTime Now);

private:
    friend class TLogFilter;
    friend class TLogExport;

    // A loaded record, kept small: values stay in the file.
    struct TEntry {
        TDateTime Time;
        int64_t Pos;
        uint64_t Rom;       // ROM byte k in bits 8k..8k+7
        uint32_t NameIndex; // into Names
        int32_t ValueCount;
    };
    static_assert(sizeof(TEntry) == 32);

    void FilterChanged();
    void ComputeFileName();
    void OpenSequence();
    void CloseSequence(bool Destroying);
    void Reopen(); // close, and open again if it was open
    void Load();
    bool Accept(const TLogRecord& Head, uint32_t NameIndex, int64_t Pos);
    uint32_t InternName(std::string_view Raw);
    void SortEntries();
    void SortByKey();
    TLogItem MakeItem(const TEntry& E) const;
    const TSensorInfo& Prototype(uint64_t Rom) const;
    const std::string& NameOf(uint32_t NameIndex) const;
    void CheckSize();
    void CheckPeriod();
    bool WriteFreshHeader();
    int CreateFile();
    int OpenFile();
    int ReadHeader();
    TDateTime HeaderTime(int Offset) const;

    platform::TEventPump& Pump;
    std::string FileName;
    bool IsOpen = false;
    TLogParam OpenMode = TLogParam::Write;
    int MaxSize = 1;
    int32_t SessionHandle = -1;
    bool Filtered = false;
    TLogType LogType = ltUser;
    TLogFilter LogFilter;
    TLogExport Export;

    int LastErr = 0;
    std::string Reason;        // why the last open or write failed, from the system
    bool WriteFailing = false; // the last record could not be written
    bool Writable = false;     // the open file may be written
    int Fd = -1;
    std::array<uint8_t, LogHeaderSize> Header{};
    int64_t WritePos = 0;

    std::vector<TEntry> Entries;
    int64_t Skipped = 0;
    std::vector<std::string> Names; // raw Windows-1251 bytes
    std::unordered_map<std::string, uint32_t> NameIndexOf;
    std::vector<int8_t> NameMatches; // name filter result per name: -1 not yet known
    int CurrentSortKind = 0;
    bool CurrentAscending = true;

    // A window of the file for reading values, so fetching items in order costs few reads.
    mutable std::vector<char> Window;
    mutable int64_t WindowStart = 0;
    mutable int64_t WindowLength = 0;
    // While a comparison callback sorts the items, the values of the two items being compared
    // are served from memory instead of the file.
    struct THotValues {
        int64_t Pos = -1;
        const int16_t* Values = nullptr;
        int32_t Count = 0;
    };
    std::array<THotValues, 2> Hot{};
    // Sensor records made from a ROM, copied for each item: making one formats its serial text.
    mutable std::unordered_map<uint64_t, TSensorInfo> SensorCache;
    mutable std::vector<std::string> NamesUtf8;
};

} // namespace vantrel::log
