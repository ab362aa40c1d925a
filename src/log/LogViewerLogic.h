#pragma once
// What the log viewer does with the data log apart from drawing it: the program's file-name
// and size-limit handlers, the statistics, the record filter of its options, the custom sorts
// and the export texts. Kept here so that the window and the command-line tool share them.

#include "devices/DeviceRecord.h"
#include "lang/LangFile.h"
#include "log/DataLog.h"
#include "log/EventLog.h"

#include <array>
#include <span>
#include <string>

namespace vantrel::log {

// Settings of the LogFile section that the handlers use, as the settings store reads them.
struct TLogFileSettings {
    std::string DataDir;     // the program's data folder
    bool MaxSizeChk1 = true; // size limit on
    int MaxSize1 = 1024;     // limit in kilobytes
    bool Archive = true;     // keep archives of full logs
    int NewNameGroup = 1;    // naming period, 1..4; anything else: one fixed file
};

// 1 daily, 2 weekly, 3 monthly, 4 yearly, anything else ltUser.
TLogType LogTypeOfNameGroup(int NewNameGroup);
// "<DataDir>/LOG/".
std::string LogFolder(const std::string& DataDir);

// The file-name handler: a user-chosen file as it is; otherwise the computed name in the LOG
// folder (created if missing), "temperature.log" for the fixed file.
void ProgramFilenameQuery(const std::string& DataDir, const std::string& UserFile, TLogType LogType,
                          std::string& FileName);

// ".a001" .. ".a999", then ".a1000" and on.
std::string ArchiveExtension(int Number);
// The first free archive name for a log: its folder's "Archive/" (created if missing), the
// log's name with the extension ".a001" or the next free number.
std::string NextArchiveName(const std::string& LogFile);

// Removes the temporary files that saves interrupted by a crash left in the data folder, its
// LOG folder and the log archive. Only the program that holds the data folder's lock may call
// it: any other could delete a save under way. Returns how many were removed.
int RemoveInterruptedSavesIn(const std::string& DataDir);

// Adds a journal entry at the top with the date text of Now.
void AddJournalEvent(TEventLog& Journal, TDateTime Now, const std::string& Event,
                     const std::string& Extra);

// The size-limit handler: journal entries, the archive name as TransferFile, Truncate.
void ProgramMaxSize(const TLogFileSettings& Settings, TEventLog& Journal,
                    const lang::TTranslator& Tr, TDateTime Now, std::string& TransferFile,
                    bool& Truncate);

// Temperature and alarm state of a reading by its family (0x10 the DS1820 rule, else DS18B20).
double ReadingTemperature(int Family, std::span<const int16_t> Values, devices::TTempFormat Scale);
int ReadingAlarm(int Family, std::span<const int16_t> Values);

struct TLogStats {
    double Maximum = -10000.0;
    double Minimum = 10000.0;
    double Average = 0;
    int Valid = 0;
};
// Maximum, minimum and average of the temperatures of items From..To (error readings left out).
TLogStats DoCalc(const TDataLog& Log, int From, int To, devices::TTempFormat Scale);

// The viewer's filter options 0..10 (ignore errors, high alarm, low alarm, date, time, name...).
using TViewerOptions = std::array<bool, 11>;

// The record filter for options 0 to 2 (asked by the log when lfoUser is set).
void ViewerFilter(const TDataLog& Log, const TViewerOptions& Options, const TLogRecord& Rec,
                  int64_t Pos, bool& Accept);

// Sort keys of the custom sorts: by temperature (error readings last in both directions) and
// by alarm state (readings in the target state first, the columns sort descending).
double TempSortKey(int Family, std::span<const int16_t> Values, bool Ascending);
double AlarmSortKey(int Family, std::span<const int16_t> Values, int Target);

// The same orders as comparisons for OnCustomSort: Result becomes 1 or -1 when the items
// differ and is left alone when they are equal.
void DoTempSort(const TDataLog& Log, const TLogItem& Item1, const TLogItem& Item2, bool Ascending,
                int& Result);
void DoAlarmSort(const TDataLog& Log, const TLogItem& Item1, const TLogItem& Item2, int Target,
                 int& Result);

// The viewer's export texts: temperature and limits of each item, its own captions and title,
// and the period from the filter's range when it is on.
void ViewerExportItem(const TDataLog& Log, devices::TTempFormat Scale,
                      const TViewerOptions& Options, const TLogItem* Item, TExportItemType Type,
                      std::string& ExportStr);

} // namespace vantrel::log
