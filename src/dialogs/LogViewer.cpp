/*
 * Shows a data log in a window: a table model turns log items into cells on demand, and the dialog
 * around it opens, sorts, filters and exports the log. The constructor connects the log's handlers
 * to the window, and the first show opens the log. Once it is open, LogOpened computes the
 * statistics, writes both text lines and gives the model its row count; LogClosed empties them
 * again. UserFileName decides which file is meant, with an empty one standing for the program's
 * own log, so it has to be set before the log is opened.
 */
#include "dialogs/LogViewer.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/Pictures.h"
#include "lang/Catalogue.h"
#include "lang/Format.h"
#include "log/DateFormat.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTableView>
#include <QVBoxLayout>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vantrel::dialogs {

using devices::TTempFormat;

namespace {

// The position of an entry in the table is the column number used by RowAt, the sort key handler
// and LogLstColumnClick, so a reordered table means changing those too. Right applies to the cells
// and to the title alike.
struct TColumn {
    const char* Caption;
    int Width;
    bool Right;
};
// The title of column 5 ends with a blank, as the program has always shown it.
constexpr std::array<TColumn, TLogListModel::ColumnCount> Columns = {{{"Дата", 80, false},
                                                                      {"Время", 65, false},
                                                                      {"Датчик", 100, false},
                                                                      {"Серийный номер", 120, true},
                                                                      {"Температура", 130, true},
                                                                      {"Макс.t ", 60, true},
                                                                      {"Мин.t", 60, true}}};

// The value RowAt compares a temperature with to choose its picture: 5 degrees is below freezing
// when the scale is tfFarenheit and above it in a scale handled by the default case.
double FreezingPoint(TTempFormat Scale) {
    switch (Scale) {
    case devices::tfFarenheit:
        return 32;
    case devices::tfKelvin:
        return 273.15;
    default:
        return 0;
    }
}

int StatusOf(const std::vector<int16_t>& Values) {
    // Readings may have fewer values than the status index needs. Those count as status 0, which
    // RowAt treats as not valid.
    return Values.size() > devices::tvStatus ? Values[devices::tvStatus] : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list's rows

TLogListModel::TLogListModel(const log::TDataLog& L, std::function<TTempFormat()> S,
                             std::function<QIcon(int)> I, QObject* Parent)
    : QAbstractTableModel(Parent), Log(L), Scale(std::move(S)), Icon(std::move(I)) {
    for (int C = 0; C < ColumnCount; ++C)
        Captions[static_cast<size_t>(C)] =
            QString::fromUtf8(Columns[static_cast<size_t>(C)].Caption);
}

void TLogListModel::SetItemCount(int Count) {
    beginResetModel();
    Items = std::max(Count, 0);
    // The same row number can stand for another item after opening or sorting, so the cached row
    // must go before the views ask again. The model reset also makes them drop their selection.
    CachedRow = -1;
    endResetModel();
}

void TLogListModel::Refresh() {
    // Needed when the row count is unchanged but the contents are not, as after a sort.
    SetItemCount(Items);
}

int TLogListModel::rowCount(const QModelIndex& Parent) const {
    // The table is flat: a valid parent is a cell, and a cell has no rows below it.
    return Parent.isValid() ? 0 : Items;
}

int TLogListModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

// Returns a pointer to the single cached row, or null when the row is out of range or the log has
// no item for it. A view asks for several columns and roles of one row in turn, and the cache lets
// them share one read of the log. The pointer's contents change as soon as another row is asked
// for, so callers copy what they need at once.
const TLogListModel::TRow* TLogListModel::RowAt(int Row) const {
    if (Row < 0 || Row >= Items)
        return nullptr;
    // A cached row keeps the texts of the temperature scale it was built with until another row is
    // read or SetItemCount drops it.
    if (Row == CachedRow)
        return &Cached;
    const auto Item = Log.Items(Row);
    if (!Item)
        return nullptr;
    const TTempFormat Sc = Scale();
    const auto& Values = Item->Sensor.Values;
    const int Family = Item->Sensor.Family();
    TRow& R = Cached;
    // -1 means no picture. Only columns 4 to 6 can get another value below.
    R.Image.fill(-1);
    R.Text[0] = Q(log::FormatDateTime("dd.mm.yyyy", Item->DateTime));
    R.Text[1] = Q(log::FormatDateTime("hh:nn:ss", Item->DateTime));
    R.Text[2] = Q(Item->Sensor.Name);
    R.Text[3] = Q(Item->Sensor.SerialID);

    const double T = log::ReadingTemperature(Family, Values, Sc);
    int Image;
    // The comparison is exact, so the statistics must be in the same scale as T. The minimum is
    // tested first: in a log whose readings are all equal, each one gets the minimum picture.
    if (T == Stat.Minimum)
        Image = thermoLogMinimum;
    else if (T == Stat.Maximum)
        Image = thermoLogMaximum;
    else {
        const double Zero = FreezingPoint(Sc);
        Image = T > Zero ? thermoAboveZero : T < Zero ? thermoBelowZero : thermoAtZero;
    }
    // Comes after the choice above so that it overrides it: a value that is no temperature gets
    // the failure picture whatever it compared equal to.
    if (!devices::IsTemperature(T))
        Image = thermoFailed;
    R.Image[4] = Image;
    R.Text[4] = Q(devices::FormatTemp(Sc, 3, T));

    const auto [TH, TL] = devices::LimitsOf(Values, Sc);
    const int State = log::ReadingAlarm(Family, Values);
    // An alarm picture needs a positive status as well as the alarm itself. With State 1 and
    // status 0 the limit is still written in column 5, but without a picture.
    const bool Valid = StatusOf(Values) > 0;
    R.Image[5] = State == 1 && Valid ? thermoHighAlarm : -1;
    R.Text[5] = Q(devices::FormatTemp(Sc, 0, TH));
    R.Image[6] = State == -1 && Valid ? thermoLowAlarm : -1;
    R.Text[6] = Q(devices::FormatTemp(Sc, 0, TL));
    CachedRow = Row;
    return &Cached;
}

QString TLogListModel::CellText(int Row, int Column) const {
    const TRow* R = RowAt(Row);
    return R && Column >= 0 && Column < ColumnCount ? R->Text[static_cast<size_t>(Column)]
                                                    : QString();
}

int TLogListModel::CellImage(int Row, int Column) const {
    const TRow* R = RowAt(Row);
    return R && Column >= 0 && Column < ColumnCount ? R->Image[static_cast<size_t>(Column)] : -1;
}

QVariant TLogListModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    const int Column = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return CellText(Index.row(), Column);
    case Qt::DecorationRole: {
        const int Image = CellImage(Index.row(), Column);
        // Covers cells without a picture (-1), numbers beyond the icon table and a model that was
        // given no icon function.
        if (Image < 0 || Image >= static_cast<int>(Icons.size()) || !Icon)
            return {};
        const auto I = static_cast<size_t>(Image);
        // Each icon is requested once, on first use. The separate flag means that an empty icon is
        // remembered too and not requested on every repaint.
        if (!IconMade[I]) {
            Icons[I] = Icon(Image);
            IconMade[I] = true;
        }
        return Icons[I];
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (Columns[static_cast<size_t>(Column)].Right ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

bool TLogListModel::setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value,
                                  int Role) {
    // Both roles change the same caption, since headerData has only one text for each column.
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount ||
        (Role != Qt::EditRole && Role != Qt::DisplayRole))
        return false;
    Captions[static_cast<size_t>(Section)] = Value.toString();
    emit headerDataChanged(Qt::Horizontal, Section, Section);
    return true;
}

QVariant TLogListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount)
        return {};
    const TColumn& C = Columns[static_cast<size_t>(Section)];
    if (Role == Qt::DisplayRole)
        return Captions[static_cast<size_t>(Section)];
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (C.Right ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// ---------------------------------------------------------------------------------------------
// The window

TLogViewer::TLogViewer(TLogViewerSetup S_, QWidget* Parent)
    : QDialog(Parent), Setup(std::move(S_)) {
    setObjectName(QStringLiteral("LogObjForm"));
    setWindowTitle(QStringLiteral("Лог-файл данных"));
    setModal(true);
    setSizeGripEnabled(true);

    // Each dialog function the caller left empty gets a default here. The rest of the window calls
    // them without testing, so none may stay empty after this block.
    if (!Setup.Dialogs.OpenFileName)
        Setup.Dialogs.OpenFileName = [this](const QString& Folder) {
            return QFileDialog::getOpenFileName(this, WindowText("OpenTitle"), Folder,
                                                WindowText("OpenFilter"));
        };
    if (!Setup.Dialogs.ExportFileName)
        Setup.Dialogs.ExportFileName = [this](QString& Name, log::TLogExportType& Type) {
            const QString Txt = WindowText("TextFiles"), Csv = QStringLiteral("CSV (*.csv)"),
                          Html = QStringLiteral("HTML (*.html *.htm)");
            QString Selected = Type == log::etTxt ? Txt : Type == log::etCSV ? Csv : Html;
            Name = QFileDialog::getSaveFileName(this, WindowText("ExportTitle"), Q(OpenFolder),
                                                Txt + ";;" + Csv + ";;" + Html, &Selected);
            if (Name.isEmpty())
                return false;
            // The chosen file kind decides the type, not the typed ending. With the CSV kind,
            // "log" becomes "log.csv", while "log.dat" keeps its name and is still written as CSV.
            Type = Selected == Txt ? log::etTxt : Selected == Csv ? log::etCSV : log::etHTML;
            if (QFileInfo(Name).suffix().isEmpty())
                Name += Type == log::etTxt ? ".txt" : Type == log::etCSV ? ".csv" : ".html";
            return true;
        };
    if (!Setup.Dialogs.EditFilter)
        Setup.Dialogs.EditFilter = [](TLogFilterDialog& Form) {
            return Form.exec() == QDialog::Accepted;
        };
    if (!Setup.Dialogs.Warn)
        Setup.Dialogs.Warn = [this](const QString& Text) {
            QMessageBox::warning(this, windowTitle(), Text);
        };

    Log = std::make_unique<log::TDataLog>(*Setup.Pump);
    Log->Name = "DSLog1";
    platform::TEventPump* Pump = Setup.Pump;
    // The dialog gets the same store functions that ReadFilterConfig uses, so what it saves is
    // what the window reads back. As a child of the window it is deleted with it.
    Filter = new TLogFilterDialog(
        Setup.FilterStore, [Pump] { return Pump->Now(); }, this);
    Filter->Translator = Setup.Translator;

    // Menu.
    Menu = new QMenuBar(this);
    QMenu* File = Menu->addMenu(QStringLiteral("Файл"));
    File->setObjectName(QStringLiteral("N1"));
    OpenLog = File->addAction(QStringLiteral("Открыть "));
    OpenLog->setObjectName(QStringLiteral("OpenLog"));
    OpenLog->setShortcut(QKeySequence::Open);
    CurLog = File->addAction(QStringLiteral("Текущий"));
    CurLog->setObjectName(QStringLiteral("CurLog"));
    File->addSeparator();
    ExportItem = File->addAction(QStringLiteral("Экспорт…"));
    ExportItem->setObjectName(QStringLiteral("ExportItem"));
    ExportItem->setEnabled(false);
    FilterItem = Menu->addAction(QStringLiteral("Фильтр"));
    FilterItem->setObjectName(QStringLiteral("FilterItem"));
    connect(OpenLog, &QAction::triggered, this, [this] { OpenLogClick(); });
    connect(CurLog, &QAction::triggered, this, [this] { CurLogClick(); });
    connect(ExportItem, &QAction::triggered, this, [this] { ExportClick(); });
    connect(FilterItem, &QAction::triggered, this, [this] { FilterItemClick(); });

    // Status line, list, statistics line.
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(2);
    Layout->setMenuBar(Menu);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    StatusBar1->setContentsMargins(4, 1, 4, 1);
    StatusBar1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Layout->addWidget(StatusBar1);

    ListModel = new TLogListModel(*Log, Setup.Scale, Setup.ThermoIcon, this);
    List = new QTableView(this);
    List->setObjectName(QStringLiteral("LogLst"));
    List->setModel(ListModel);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setShowGrid(true);
    List->setWordWrap(false);
    List->setIconSize(QSize(16, 16));
    List->verticalHeader()->hide();
    // One fixed height for every row: the view then never measures a million of them.
    List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    QHeaderView* Header = List->horizontalHeader();
    // Moving columns does not disturb sorting: sectionClicked reports the logical column, which
    // stays the same wherever the user drags it.
    Header->setSectionsMovable(true);
    Header->setSectionsClickable(true);
    // Hidden until LogLstColumnClick sorts for the first time; before that no column determines
    // the order.
    Header->setSortIndicatorShown(false);
    Header->setHighlightSections(false);
    for (int C = 0; C < TLogListModel::ColumnCount; ++C)
        List->setColumnWidth(C, Columns[static_cast<size_t>(C)].Width);
    // A serial number is 16 digits: wide enough for them in any font.
    List->setColumnWidth(3, std::max(Columns[3].Width, List->fontMetrics().horizontalAdvance(
                                                           QStringLiteral("0000000000000000")) +
                                                           16));
    connect(Header, &QHeaderView::sectionClicked, this,
            [this](int Column) { LogLstColumnClick(Column); });
    Layout->addWidget(List, 1);

    StatusBar2 = new QLabel(this);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->setAlignment(Qt::AlignCenter);
    StatusBar2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    StatusBar2->setContentsMargins(4, 1, 4, 1);
    StatusBar2->setMinimumWidth(50);
    Layout->addWidget(StatusBar2);
    resize(740, 480);

    // The data log and its handlers.
    Log->OnFilenameQuery = [this](devices::TComponent*, log::TLogType Type, std::string& Name) {
        log::ProgramFilenameQuery(Setup.DataDir, UserFileName, Type, Name);
    };
    Log->OnBeforeOpenLog = [this](devices::TComponent*) { LogBeforeOpen(); };
    Log->OnOpenLog = [this](devices::TComponent*) { LogOpened(); };
    Log->OnCloseLog = [this](devices::TComponent*) { LogClosed(); };
    Log->OnError = [this](devices::TComponent*, int Err, const std::string& Text) {
        LogError(Err, Text);
    };
    Log->OnFilter = [this](devices::TComponent*, const log::TLogRecord& Rec, int64_t Pos,
                           bool& Accept) { log::ViewerFilter(*Log, Options, Rec, Pos, Accept); };
    // The custom orders as sort keys: each item's values are read once, in file order.
    Log->OnSortKey = [this](devices::TComponent*, int Family, std::span<const int16_t> Values,
                            bool Asc, double& Key) {
        // SortColumn is set by LogLstColumnClick just before it calls Sort. For any other column
        // the keys are equal and give no order.
        switch (SortColumn) {
        case 4:
            Key = log::TempSortKey(Family, Values, Asc);
            break;
        case 5:
            Key = log::AlarmSortKey(Family, Values, 1);
            break;
        case 6:
            Key = log::AlarmSortKey(Family, Values, -1);
            break;
        default:
            Key = 0;
        }
    };
    Log->OnSortBegin = [this](devices::TComponent*) { SetBusy(true); };
    Log->OnSortEnd = [this](devices::TComponent*) { SetBusy(false); };
    Log->OnExportItem = [this](devices::TComponent*, const log::TLogItem* Item,
                               log::TExportItemType Type,
                               std::string& Text) { ExportText(Item, Type, Text); };
    log::TLogExport& Export = Log->LogExport();
    Export.ExportType = log::etHTML;
    Export.iFrom = -1;
    Export.iTo = 0;

    // The viewer only reads: the monitor writes the log.
    Log->SetLogType(log::LogTypeOfNameGroup(Setup.LogSettings().NewNameGroup));
    UserFileName.clear();
    // The filter is put in place while the window is being built; opening the log for display is
    // left to FormShow.
    ReadFilterConfig();
    Log->SetOpenMode(log::TLogParam::Read);
    WatchClock();
}

TLogViewer::~TLogViewer() {
    // The override cursor belongs to the application, not to the window. Left set, it would
    // outlive the viewer.
    SetBusy(false);
    // Closing writes the header; nothing of the window is asked any more.
    Log->OnFilenameQuery = nullptr;
    Log->OnBeforeOpenLog = Log->OnOpenLog = Log->OnCloseLog = nullptr;
    Log->OnSortBegin = Log->OnSortEnd = nullptr;
    Log->OnError = nullptr;
    Log->OnFilter = nullptr;
    Log->OnSortKey = nullptr;
    Log->OnExportItem = nullptr;
    Log.reset();
}

QString TLogViewer::StatusText() const {
    return StatusBar1->text();
}

QString TLogViewer::StatisticsText() const {
    return StatusBar2->text();
}

QString TLogViewer::Mes(lang::TMes Id) const {
    return Q(Setup.Translator->Message(Id));
}

QString TLogViewer::LogOptCaption() const {
    return Q(Setup.Translator->Translate("TMainForm", "LogOpt.Caption", "Лог-файл"));
}

QString TLogViewer::WindowText(const char* Key) const {
    // Setup.Translator is used without a check here and in the other text functions, so the setup
    // must supply one. The built-in text is passed as the fallback.
    return Q(
        Setup.Translator->Translate("TLogObjForm", Key, lang::BuiltinText("TLogObjForm", Key)));
}

QString TLogViewer::FilterCaption() const {
    return Q(Setup.Translator->Translate("TLogObjForm", "FilterItem.Caption", "Фильтр"));
}

void TLogViewer::Journal_(lang::TMes Number, const std::string& Extra) {
    // The journal is optional: without a function the entry is dropped.
    if (Setup.AddJournal)
        Setup.AddJournal(Number, Extra);
}

void TLogViewer::SetBusy(bool On) {
    // Qt stacks override cursors, so each one set needs exactly one restore. This test keeps at
    // most one on the stack. Calls are not counted: after two SetBusy(true) a single
    // SetBusy(false) ends the wait cursor.
    if (On == Busy)
        return;
    Busy = On;
    if (On)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// The kernel tells a timer armed with "cancel on set" when someone sets the clock.
void TLogViewer::WatchClock() {
    // Cancelling on a clock change works only for an absolute timer on the real-time clock. If the
    // timer cannot be made or armed, the window works on without noticing clock changes.
    const int Fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Fd < 0)
        return;
    auto Arm = [Fd] {
        itimerspec Far{};
        // So far ahead that the timer does not expire in practice; what wakes the notifier is the
        // cancellation.
        Far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        return timerfd_settime(Fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &Far, nullptr) == 0;
    };
    if (!Arm()) {
        ::close(Fd);
        return;
    }
    auto* Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this, Fd, Arm] {
        uint64_t Expired = 0;
        // After a clock change the read fails with ECANCELED. The result is kept before Arm runs,
        // because another system call may overwrite errno.
        const bool Set = ::read(Fd, &Expired, sizeof Expired) < 0 && errno == ECANCELED;
        Arm();
        if (Set)
            DoTimeChange();
    });
    // The descriptor must stay open as long as the notifier watches it. The handler captures only
    // Fd, because the notifier, a child of the window, may be destroyed when the viewer's own
    // members are already gone.
    connect(Notifier, &QObject::destroyed, [Fd] { ::close(Fd); });
}

void TLogViewer::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Opens the log once per showing. Restoring a minimised window also sends a show event, and
    // that must not open it again.
    if (!Event->spontaneous() && !Shown) {
        Shown = true;
        FormShow();
    }
}

void TLogViewer::done(int Result) {
    QDialog::done(Result);
    // Accepting, rejecting and closing the dialog end up here. Clearing the flag first lets
    // FormClose run once and lets a later show open the log anew.
    if (Shown) {
        Shown = false;
        FormClose();
    }
}

void TLogViewer::FormShow() {
    // The settings are read again at each showing, so a name group changed since the last one is
    // followed.
    Log->SetLogType(log::LogTypeOfNameGroup(Setup.LogSettings().NewNameGroup));
    UserFileName.clear();
    Log->SetOpenMode(log::TLogParam::Read);
    if (!Log->GetOpen())
        Log->SetOpen(true);
    OpenFolder = std::filesystem::path(Log->GetFileName()).parent_path().string();
    Journal_(lang::TMes::LogViewStarted, Log->GetFileName());
}

void TLogViewer::FormClose() {
    UserFileName.clear();
    // Taken before closing, so that the journal entry does not depend on what a closed log reports
    // as its name.
    const std::string Name = Log->GetFileName();
    Log->SetOpen(false);
    Journal_(lang::TMes::LogViewEnded, Name);
}

void TLogViewer::ReadFilterConfig() {
    // The handler is set aside so that LogOpened cannot fill the window while the filter is only
    // partly applied. A std::function that was moved from has no defined content, so it is cleared
    // explicitly.
    auto OpenHandler = std::move(Log->OnOpenLog);
    Log->OnOpenLog = nullptr;
    const TFilterConfig C = FilterConfigOf(Setup.FilterStore.Saved(), Setup.Pump->Now());
    Options = C.Options;
    log::TLogFilter& F = Log->Filter();
    F.LogDateTime().SetMaxDate(C.MaxDate);
    F.LogDateTime().SetMinDate(C.MinDate);
    F.LogDateTime().SetMaxTime(C.MaxTime);
    F.LogDateTime().SetMinTime(C.MinTime);
    F.SetSensorName(C.SensorName);
    log::TLogFilterOption Option = 0;
    // The first three options share one flag because their tests are made by the OnFilter handler,
    // which looks at Options itself. With options 1 and 3 on, the result is lfoUser together with
    // lfoDate.
    if (Options[0] || Options[1] || Options[2])
        Option |= log::lfoUser;
    if (Options[3])
        Option |= log::lfoDate;
    if (Options[4])
        Option |= log::lfoTime;
    if (Options[5])
        Option |= log::lfoSensorName;
    F.SetOption(Option);
    // This looks at the options without a box as well: if only option 7 is set, Option is 0 and
    // filtering is still on.
    Log->SetFiltered(C.AnyOption());
    Log->OnOpenLog = std::move(OpenHandler);
    // LogBeforeOpen stays connected during the changes above and may have set the wait cursor,
    // while LogOpened, which would end it, was disconnected.
    SetBusy(false);
}

log::TLogStats TLogViewer::DoCalc(int From, int To) const {
    return log::DoCalc(*Log, From, To, Setup.Scale());
}

void TLogViewer::LogBeforeOpen() {
    if (Log->GetOpenMode() == log::TLogParam::Read)
        SetBusy(true);
}

void TLogViewer::LogOpened() {
    if (Log->GetOpenMode() != log::TLogParam::Read)
        return;
    SetBusy(false);
    setWindowTitle(LogOptCaption() + " (" + Q(Log->GetFileName()) + ")");
    // The last index is inclusive. An empty log gives the range 0 to -1.
    Stats = DoCalc(0, Log->Count() - 1);
    const std::string Status =
        lang::FormatMessage(Setup.Translator->Message(lang::TMes::LogSummary),
                            {log::FormatDateTime("dd-mm-yyyy hh:nn:ss", Log->CreatedTime()),
                             log::FormatDateTime("dd-mm-yyyy hh:nn:ss", Log->ClosedTime()),
                             static_cast<long long>(Log->Count())});
    QString Line = Q(Status) + " " + FilterCaption() + ":" +
                   (Log->GetFiltered() ? Mes(lang::TMes::TurnedOn) : Mes(lang::TMes::TurnedOff));
    // A file cut short or damaged loads as far as it can be read; the rest is named, not hidden.
    if (const int64_t Skipped = Log->SkippedBytes(); Skipped > 0)
        Line += QStringLiteral(". ") +
                Q(lang::FormatMessage(
                    Setup.Translator->Translate("TLogObjForm", "Skipped",
                                                lang::BuiltinText("TLogObjForm", "Skipped")),
                    {static_cast<long long>(Skipped)}));
    StatusBar1->setText(Line);
    // Without a single temperature there is nothing to show (not the starting values).
    if (Stats.Valid > 0) {
        const TTempFormat Sc = Setup.Scale();
        StatusBar2->setText(Q(lang::FormatMessage(Setup.Translator->Message(lang::TMes::Statistics),
                                                  {devices::FormatTemp(Sc, 3, Stats.Maximum),
                                                   devices::FormatTemp(Sc, 3, Stats.Minimum),
                                                   devices::FormatTemp(Sc, 3, Stats.Average)})));
    } else {
        StatusBar2->clear();
    }
    // The statistics go in before the row count: setting the count resets the model, and the rows
    // the view then reads are compared with the minimum and maximum.
    ListModel->SetStats(Stats);
    ListModel->SetItemCount(Log->Count());
    ExportItem->setEnabled(Log->Count() > 0);
}

void TLogViewer::LogClosed() {
    setWindowTitle(LogOptCaption());
    StatusBar1->clear();
    StatusBar2->clear();
    // With no rows RowAt returns null before it reaches the log, so painting asks nothing of a
    // closed one.
    ListModel->SetItemCount(0);
    ExportItem->setEnabled(false);
}

void TLogViewer::LogError(int Err, const std::string& ErrString) {
    // Ends the wait cursor set by LogBeforeOpen for an opening that fails and so does not get as
    // far as LogOpened.
    if (Log->GetOpenMode() == log::TLogParam::Read)
        SetBusy(false);
    StatusBar1->setText(Err == log::logErrNotLog
                            ? Q(Log->GetFileName()) + " " + Mes(lang::TMes::NotALogFile)
                            : Q(ErrString));
}

void TLogViewer::LogLstColumnClick(int Column) {
    if (Column < 0 || Column >= TLogListModel::ColumnCount)
        return;
    int Kind = 0;
    // One direction is shared by all columns and turns with each click. After a date sort in
    // ascending order, a click on the time column sorts descending. The alarm columns leave it at
    // false, so the next click on another kind of column sorts ascending.
    Ascending = !Ascending;
    switch (Column) {
    case 0:
        Kind = 1;
        break;
    case 1:
        Kind = 3;
        break;
    case 2:
        Kind = 5;
        break;
    case 3:
        Kind = 4;
        break;
    case 4:
        // Kind 7 goes with the three columns whose order comes from the OnSortKey handler.
        // SortColumn tells that handler which key to compute and must be set before Sort.
        SortColumn = 4;
        Kind = 7;
        break;
    case 5:
        // The alarm columns put the readings in alarm first, always.
        Ascending = false;
        SortColumn = 5;
        Kind = 7;
        break;
    default:
        SortColumn = 6;
        Ascending = false;
        Kind = 7;
        break;
    }
    QHeaderView* Header = List->horizontalHeader();
    Header->setSortIndicatorShown(true);
    Header->setSortIndicator(Column, Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    Log->Sort(Kind, Ascending);
    // Sorting keeps the number of rows, so the model has to be told that their contents moved.
    ListModel->Refresh();
}

void TLogViewer::OpenLogClick() {
    const QString Name = Setup.Dialogs.OpenFileName(Q(OpenFolder));
    if (Name.isEmpty())
        return;
    // Must be set before the calls below, since the file name query reads it. If the log is
    // already open, only SetOpenMode is called, so the change to the chosen file rests on that
    // call.
    UserFileName = S(Name);
    Journal_(lang::TMes::UserLogOpened, std::filesystem::path(UserFileName).filename().string());
    Log->SetOpenMode(log::TLogParam::Read);
    if (!Log->GetOpen())
        Log->SetOpen(true);
}

void TLogViewer::CurLogClick() {
    UserFileName.clear();
    if (Log->GetOpen())
        Log->SetOpenMode(log::TLogParam::Read);
    else
        Log->SetOpen(true);
}

void TLogViewer::FilterItemClick() {
    // With the default dialog function the filter has already been saved when this returns true,
    // because the dialog saves on its accepted signal, before exec returns.
    if (!Setup.Dialogs.EditFilter(*Filter))
        return;
    // The filter is changed while the log is closed, and opening it again refills the window.
    // UserFileName is not touched, so a file the user chose is the one opened again.
    Log->SetOpen(false);
    ReadFilterConfig();
    Log->SetOpen(true);
    Journal_(lang::TMes::LogFilterChanged, std::string());
}

bool TLogViewer::ExportWithLogSettings() {
    log::TLogExport& Export = Log->LogExport();
    // Set before each export rather than once, so the words follow the language in use at that
    // moment.
    Export.FromWord = S(WindowText("ExportFrom"));
    Export.ToWord = S(WindowText("ExportTo"));
    Export.TopLink = S(WindowText("ExportTop"));
    return Export.Execute();
}

void TLogViewer::ExportText(const log::TLogItem* Item, log::TExportItemType Type,
                            std::string& Text) const {
    // Supplies the text for each kind of item first. The cases below replace some of them, and the
    // kinds that are not listed keep what was written here.
    log::ViewerExportItem(*Log, Setup.Scale(), Options, Item, Type, Text);
    // The export speaks the interface language: its captions and words come from the window's
    // section of the language.
    const auto Word = [this](const char* Key) { return S(WindowText(Key)); };
    switch (Type) {
    case log::eitCaptionDate:
        Text = Word("ExportDate");
        break;
    case log::eitCaptionTime:
        Text = Word("ExportTime");
        break;
    case log::eitCaptionName:
        Text = Word("ExportName");
        break;
    case log::eitCaptionID:
        Text = Word("ExportID");
        break;
    case log::eitCaptionData:
        Text = Word("ExportData");
        break;
    case log::eitCaptionExtra:
        Text = Word("ExportAlarm");
        break;
    case log::eitTitle:
        Text = Word("ExportTitleText");
        break;
    case log::eitCount:
        Text = lang::FormatMessage(Word("ExportCount"), {static_cast<long long>(Log->Count())});
        break;
    case log::eitExtra:
        // Without an item there are no limits to read, and the text from ViewerExportItem stays.
        if (Item) {
            const auto [High, Low] = devices::LimitsOf(Item->Sensor.Values, Setup.Scale());
            Text = lang::FormatMessage(Word("ExportLimits"),
                                       {devices::FormatTemp(Setup.Scale(), 0, High),
                                        devices::FormatTemp(Setup.Scale(), 0, Low)});
        }
        break;
    default:
        break;
    }
}

void TLogViewer::ExportClick() {
    log::TLogExport& Export = Log->LogExport();
    QString Name;
    // Starts with the type of the last export, which the default dialog preselects. Working on a
    // copy leaves the export settings unchanged when the user cancels.
    log::TLogExportType Type = Export.ExportType;
    if (!Setup.Dialogs.ExportFileName(Name, Type) || Name.isEmpty())
        return;
    Export.FileName = S(Name);
    Export.ExportType = Type;
    Export.iFrom = -1;
    Export.iTo = 0;
    SetBusy(true);
    const bool Written = ExportWithLogSettings();
    // Before the warning, so that the message does not appear under a wait cursor.
    SetBusy(false);
    if (!Written)
        Setup.Dialogs.Warn(Export.Error().empty() ? WindowText("NothingToExport")
                                                  : Q(Export.Error()));
}

void TLogViewer::DoTimeChange() {
    // The current log of the new time is shown; a file the user chose stays.
    if (Log->GetOpen() && UserFileName.empty())
        Log->FollowClock();
}

} // namespace vantrel::dialogs
