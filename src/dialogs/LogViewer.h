#pragma once
// The log viewer "Лог-файл данных": the readings of a data log as a list (date, time, sensor,
// serial number, temperature, alarm limits), sorting by column, the filter dialog, statistics,
// other log and archive files, and export as text, CSV or HTML.
//
// The viewer reads: while it is shown it has the current log (or a file the user opened) open for
// reading, beside the monitor that writes the current log; hidden, it holds no file open.

#include "devices/DeviceRecord.h"
#include "dialogs/LogFilterDialog.h"
#include "lang/LangFile.h"
#include "log/DataLog.h"
#include "log/EventLog.h"
#include "log/LogViewerLogic.h"
#include "platform/EventPump.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenuBar;
class QTableView;

namespace vantrel::dialogs {

// The rows of the list, made when the view asks for them: a log may hold a million readings.
class TLogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 7;
    TLogListModel(const log::TDataLog& Log, std::function<devices::TTempFormat()> Scale,
                  std::function<QIcon(int)> Icon, QObject* Parent = nullptr);

    // The number of rows shown (0 while the log is not open for reading).
    void SetItemCount(int Count);
    int ItemCount() const { return Items; }
    // The order or the statistics changed: every row is made anew.
    void Refresh();
    void SetStats(const log::TLogStats& Stats) { Stat = Stats; }

    // Text and picture index (-1 none) of a cell, as the list shows them.
    QString CellText(int Row, int Column) const;
    int CellImage(int Row, int Column) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    // Column captions come from the language ("LogLst.Columns.Items(N).Caption").
    bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value,
                       int Role = Qt::EditRole) override;

private:
    struct TRow {
        std::array<QString, ColumnCount> Text;
        std::array<int, ColumnCount> Image{};
    };
    // The view asks for one row's cells one after the other: the last row made is kept.
    const TRow* RowAt(int Row) const;

    const log::TDataLog& Log;
    std::function<devices::TTempFormat()> Scale;
    std::function<QIcon(int)> Icon;
    log::TLogStats Stat;
    std::array<QString, ColumnCount> Captions;
    int Items = 0;
    mutable int CachedRow = -1;
    mutable TRow Cached;
    mutable std::array<QIcon, 8> Icons;
    mutable std::array<bool, 8> IconMade{};
};

// The questions the viewer asks; the program shows file dialogs, tests answer.
struct TLogViewerDialogs {
    // A log or archive to open, starting in Folder; empty for cancel.
    std::function<QString(const QString& Folder)> OpenFileName;
    // The file and format of an export; false for cancel.
    std::function<bool(QString& FileName, log::TLogExportType& Type)> ExportFileName;
    // The filter dialog, shown modally; true when it was closed with OK.
    std::function<bool(TLogFilterDialog& Form)> EditFilter;
    // A message for the user.
    std::function<void(const QString& Text)> Warn;
};

struct TLogViewerSetup {
    std::string DataDir;      // the LOG folder lies in it
    TFilterStore FilterStore; // the saved filter
    platform::TEventPump* Pump = nullptr;
    // Adds a journal entry (a catalogue message and its extra text).
    std::function<void(lang::TMes Message, const std::string& Extra)> AddJournal;
    const lang::TTranslator* Translator = nullptr;
    // The LogFile settings as they are now (the options dialog may change them).
    std::function<log::TLogFileSettings()> LogSettings;
    // The display scale of temperatures.
    std::function<devices::TTempFormat()> Scale;
    // Pictures by meaning: 0 error reading, 1 above freezing, 2 below, 3 high alarm, 4 low
    // alarm, 5 maximum of the log, 6 minimum of the log, 7 at the freezing point.
    std::function<QIcon(int)> ThermoIcon;
    TLogViewerDialogs Dialogs; // unset members use the standard dialogs
};

class TLogViewer : public QDialog {
    Q_OBJECT
public:
    // Creates the window and opens the data log for writing.
    explicit TLogViewer(TLogViewerSetup Setup, QWidget* Parent = nullptr);
    ~TLogViewer() override;

    log::TDataLog& DataLog() { return *Log; }
    TLogFilterDialog& FilterForm() { return *Filter; }
    QTableView* LogLst() const { return List; }
    TLogListModel& Model() const { return *ListModel; }
    QString StatusText() const;     // the line above the list
    QString StatisticsText() const; // the line below it
    const log::TLogStats& Statistics() const { return Stats; }
    const std::string& UserFile() const { return UserFileName; }
    const log::TViewerOptions& FilterOptions() const { return Options; }
    bool SortAscending() const { return Ascending; }

    QAction *OpenLog, *CurLog, *ExportItem, *FilterItem;

    // What showing and closing the window do to the log (called by the window itself).
    void FormShow();
    void FormClose();
    // Applies the section "Filter" of the settings file to the closed log.
    void ReadFilterConfig();
    // Statistics over the items From..To.
    log::TLogStats DoCalc(int From, int To) const;
    // A click on a column title sorts by that column.
    void LogLstColumnClick(int Column);
    void OpenLogClick();
    void CurLogClick();
    void FilterItemClick();
    // Exports the loaded log with the export settings of the log; false when nothing was written.
    bool ExportWithLogSettings();
    // Asks for a file and format and exports.
    // The text of one part of an export, in the interface language.
    void ExportText(const log::TLogItem* Item, log::TExportItemType Type, std::string& Text) const;
    void ExportClick();
    // The system clock was set: the log is opened anew under the name of the new date.
    void DoTimeChange();

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;

private:
    void LogBeforeOpen();
    void LogOpened();
    void LogClosed();
    void LogError(int Err, const std::string& ErrString);
    void SetBusy(bool On);
    void Journal_(lang::TMes Message, const std::string& Extra);
    void WatchClock();
    QString LogOptCaption() const;
    QString FilterCaption() const;
    // A text of the viewer's own section of the language.
    QString WindowText(const char* Key) const;
    QString Mes(lang::TMes Id) const;

    TLogViewerSetup Setup;
    std::unique_ptr<log::TDataLog> Log;
    TLogFilterDialog* Filter;
    QMenuBar* Menu;
    QLabel* StatusBar1;
    QTableView* List;
    TLogListModel* ListModel;
    QLabel* StatusBar2;

    std::string UserFileName;
    std::string OpenFolder;
    log::TViewerOptions Options{};
    log::TLogStats Stats;
    bool Ascending = false; // the one direction flag of the list
    int SortColumn = -1;    // the column whose order the custom sort gives
    bool Busy = false;
    bool Shown = false;
};

} // namespace vantrel::dialogs
