#include "app/SensorTable.h"

#include "app/Images.h"
#include "app/MainWindowShared.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatePresentation.h"
#include "lang/Catalogue.h"
#include "platform/EventPump.h"

#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace vantrel::app {

TSensorTableModel::TSensorTableModel(QObject* Parent) : QAbstractTableModel(Parent) {}

int TSensorTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(Cells.size());
}

int TSensorTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : TableColumns;
}

QVariant TSensorTableModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const QString& Text =
        Cells[static_cast<size_t>(Index.row())][static_cast<size_t>(Index.column())];
    switch (Role) {
    case Qt::DisplayRole:
        return Text;
    case Qt::ToolTipRole:
        if (Index.column() <= 2 && static_cast<size_t>(Index.row()) < RowTips.size() &&
            !RowTips[static_cast<size_t>(Index.row())].isEmpty())
            return RowTips[static_cast<size_t>(Index.row())];
        return Text.isEmpty() ? QVariant() : QVariant(Text);
    case Qt::TextAlignmentRole:
        return Index.column() >= 3 && Index.column() <= 5
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return FontColour;
    default:
        return {};
    }
}

bool TSensorTableModel::setHeaderData(int Section, Qt::Orientation O, const QVariant& Value,
                                      int Role) {
    if (O != Qt::Horizontal || Section < 0 || Section >= TableColumns ||
        (Role != Qt::EditRole && Role != Qt::DisplayRole))
        return false;
    SetHeader(Section, Value.toString());
    return true;
}

QVariant TSensorTableModel::headerData(int Section, Qt::Orientation O, int Role) const {
    if (O == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < TableColumns)
        return Headers[static_cast<size_t>(Section)];
    return QAbstractTableModel::headerData(Section, O, Role);
}

void TSensorTableModel::SetRowCount(int Rows) {
    beginResetModel();
    Cells.assign(static_cast<size_t>(std::max(0, Rows)), {});
    RowTips.assign(static_cast<size_t>(std::max(0, Rows)), {});
    endResetModel();
}

void TSensorTableModel::SetRowTip(int Row, const QString& Text) {
    if (Row < 0 || Row >= rowCount())
        return;
    if (RowTips.size() < static_cast<size_t>(rowCount()))
        RowTips.resize(static_cast<size_t>(rowCount()));
    RowTips[static_cast<size_t>(Row)] = Text;
}

void TSensorTableModel::SetCell(int Col, int Row, const QString& Text) {
    if (Row < 0 || Row >= rowCount() || Col < 0 || Col >= TableColumns)
        return;
    QString& Cell = Cells[static_cast<size_t>(Row)][static_cast<size_t>(Col)];
    if (Cell == Text)
        return;
    Cell = Text;
    emit dataChanged(index(Row, Col), index(Row, Col), {Qt::DisplayRole});
}

QString TSensorTableModel::Cell(int Col, int Row) const {
    if (Row < 0 || Row >= rowCount() || Col < 0 || Col >= TableColumns)
        return {};
    return Cells[static_cast<size_t>(Row)][static_cast<size_t>(Col)];
}

void TSensorTableModel::RepaintCell(int Col, int Row) {
    if (Row >= 0 && Row < rowCount())
        emit dataChanged(index(Row, Col), index(Row, Col), {Qt::DecorationRole});
}

void TSensorTableModel::RepaintColumn(int Col) {
    if (rowCount() > 0)
        emit dataChanged(index(0, Col), index(rowCount() - 1, Col), {Qt::DecorationRole});
}

void TSensorTableModel::SetHeader(int Col, const QString& Text) {
    Headers[static_cast<size_t>(Col)] = Text;
    emit headerDataChanged(Qt::Horizontal, Col, Col);
}

void TSensorTableModel::SetColours(QColor Font) {
    FontColour = Font;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, TableColumns - 1));
}

TSensorCellDelegate::TSensorCellDelegate(TCellPainter P, QObject* Parent)
    : QStyledItemDelegate(Parent), Painter(std::move(P)) {}

void TSensorCellDelegate::paint(QPainter* P, const QStyleOptionViewItem& Option,
                                const QModelIndex& Index) const {
    const int Col = Index.column();
    if (Col != 0 && Col != 6 && Col != 7) {
        QStyleOptionViewItem O = Option;
        O.rect.adjust(3, 0, -3, 0);
        QStyledItemDelegate::paint(P, O, Index);
        return;
    }
    QStyleOptionViewItem O = Option;
    initStyleOption(&O, Index);
    O.text.clear();
    // The icons stay visible on a selected row: their cells get a light tint of the selection
    // colour instead of the full selection colour.
    const bool Selected = O.state & QStyle::State_Selected;
    O.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(P, O, Index); // the background only
    if (Selected) {
        QColor Tint = Option.palette.color(QPalette::Highlight);
        Tint.setAlpha(60);
        P->fillRect(Option.rect, Option.palette.base());
        P->fillRect(Option.rect, Tint);
    }
    if (Painter) {
        P->save();
        P->setClipRect(Option.rect);
        Painter(*P, Col, Index.row(), Option.rect);
        P->restore();
    }
}

TSensorTableView::TSensorTableView(QWidget* Parent) : QTableView(Parent) {
    setObjectName(QStringLiteral("ObjLst1"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(20);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

std::array<int, TableColumns> TSensorTableView::ColumnWidths() const {
    std::array<int, TableColumns> W{};
    for (int I = 0; I < TableColumns; ++I)
        W[static_cast<size_t>(I)] = columnWidth(I);
    return W;
}

void TSensorTableView::SetColumnWidths(const std::array<int, TableColumns>& Widths) {
    for (int I = 0; I < TableColumns; ++I) {
        // The state, options and chart columns have a fixed width.
        horizontalHeader()->setSectionResizeMode(
            I, (I == 0 || I == 6 || I == 7) ? QHeaderView::Fixed : QHeaderView::Interactive);
        setColumnWidth(I, Widths[static_cast<size_t>(I)]);
    }
    FitFixedColumns();
}

void TSensorTableView::setModel(QAbstractItemModel* Model) {
    QTableView::setModel(Model);
    if (Model)
        connect(Model, &QAbstractItemModel::headerDataChanged, this, [this] { FitFixedColumns(); });
    FitFixedColumns();
}

void TSensorTableView::changeEvent(QEvent* Event) {
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange)
        FitFixedColumns();
}

void TSensorTableView::FitFixedColumns() {
    if (!model())
        return;
    for (int I : {0, 6, 7})
        if (horizontalHeader()->sectionResizeMode(I) == QHeaderView::Fixed)
            setColumnWidth(I, std::max(columnWidth(I), horizontalHeader()->sectionSizeHint(I)));
}

std::pair<int, int> TSensorTableView::VisibleRows() const {
    const int Top = std::max(0, rowAt(0));
    const int RowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int Visible = std::max(1, viewport()->height() / RowHeight);
    return {Top, Top + Visible - 1};
}

// ---------------------------------------------------------------------------------------------
// The monitor's sensors

void TSensorTableView::Follow(const TViewContext& C) {
    Context = &C;
    Model = new TSensorTableModel(this);
    const char* Headers[TableColumns] = {"Состояние", "Датчик", "Серийный номер", "Температура",
                                         "Макс.",     "Мин.",   "Параметры",      "График"};
    for (int I = 0; I < TableColumns; ++I)
        Model->SetHeader(I, QString::fromUtf8(Headers[I]));
    setModel(Model);
    setItemDelegate(new TSensorCellDelegate(
        [this](QPainter& P, int Col, int Row, const QRect& R) { DrawCell(P, Col, Row, R); }, this));
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this] { ShowScrollHint(); });

    connect(&C.Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState, const std::string& Error) {
                const TMonitorSnapshot& M = Context->Snapshot;
                const TStatePresentation P = PresentState(M.Previous, M.State, !Error.empty());
                if (P.Ended)
                    ClearReadings();
                if (M.State == monitor::TMonitorState::Offline || P.SessionOpened)
                    Model->RepaintColumn(0);
            });
    connect(&C.Events, &TMonitorBridge::ListsChanged, this, [this] {
        ShowList();
        if (Context->Snapshot.Monitoring())
            for (int I = 0; I < Model->rowCount(); ++I)
                ShowReading(I);
        Model->RepaintColumn(6);
    });
    connect(&C.Events, &TMonitorBridge::CycleDone, this, [this](const monitor::TCycleEvent& E) {
        if (Context->Snapshot.State != monitor::TMonitorState::Running)
            return;
        for (const monitor::TReading& R : E.Readings)
            ShowReading(R.Index);
        AskHealth();
    });
    connect(&C.Events, &TMonitorBridge::HealthReported, this, [this] { ShowHealth(); });
}

void TSensorTableView::ShowList() {
    const TSensorView& View = Context->Snapshot.Sensors;
    const int Count = std::min(View.Count(), monitor::MaxSensors);
    const auto Format = View.Scale;
    Model->SetRowCount(Count);
    Shown.assign(static_cast<size_t>(Count), -10000);
    for (int I = 0; I < Count; ++I) {
        const devices::TSensorInfo* Sensor = View.Items(I);
        const auto [High, Low] = View.GetLimits(I);
        Model->SetCell(1, I, QString::fromStdString(Sensor->Name));
        Model->SetCell(2, I, QString::fromStdString(Sensor->SerialID));
        if (!Sensor->Enabled)
            Model->SetCell(3, I, Context->Mes(lang::TMes::Off));
        else
            Model->SetCell(3, I,
                           devices::IsTemperature(High)
                               ? QString()
                               : QString::fromStdString(devices::FormatTemp(Format, 0, High)));
        Model->SetCell(4, I, window::LimitText(*Sensor, Format, High));
        Model->SetCell(
            5, I, window::LimitText(*Sensor, Format, devices::IsTemperature(High) ? Low : High));
        Model->RepaintCell(6, I);
        Model->RepaintCell(0, I);
    }
    ShowHealth();
}

void TSensorTableView::ShowReading(int I) {
    const TMonitorSnapshot& M = Context->Snapshot;
    if (I < 0 || I >= Model->rowCount() || static_cast<size_t>(I) >= Shown.size())
        return;
    const size_t U = static_cast<size_t>(I);
    const double T = M.LastTemp[U];
    if (T == Shown[U])
        return;
    const auto Format = M.Sensors.Scale;
    const auto [High, Low] = M.Sensors.GetLimits(I);
    if (T == devices::tempSensorOff.Raw())
        Model->SetCell(3, I, Context->Mes(lang::TMes::Off));
    else if (T == devices::tempSensorOn.Raw())
        Model->SetCell(3, I, QString());
    else
        Model->SetCell(3, I, Context->Temperature(3, T));
    Model->RepaintCell(0, I);
    Shown[U] = T;
    const devices::TSensorInfo& Sensor = *M.Sensors.Items(I);
    Model->SetCell(4, I, window::LimitText(Sensor, Format, High));
    Model->SetCell(5, I,
                   window::LimitText(Sensor, Format, devices::IsTemperature(High) ? Low : High));
}

void TSensorTableView::ClearReadings() {
    const TSensorView& View = Context->Snapshot.Sensors;
    std::fill(Shown.begin(), Shown.end(), -10000);
    for (int I = 0; I < std::min(View.Count(), Model->rowCount()); ++I) {
        const devices::TSensorInfo* Sensor = View.Items(I);
        if (Sensor->Enabled && Sensor->Values.size() > devices::tvStatus &&
            Sensor->Values[devices::tvStatus] >= 0)
            Model->SetCell(3, I, QString());
    }
    Model->RepaintColumn(0);
}

void TSensorTableView::ShowHealth() {
    const TMonitorSnapshot& M = Context->Snapshot;
    if (!M.Health)
        return;
    const double Now = Context->Pump.Now();
    const lang::TTranslator& Translator = Context->Translator;
    const std::string Hint = Translator.Translate("TMainForm", "HealthHint",
                                                  lang::BuiltinText("TMainForm", "HealthHint"));
    const std::string Warning = Translator.Translate(
        "TMainForm", "HealthWarning", lang::BuiltinText("TMainForm", "HealthWarning"));
    for (int I = 0; I < std::min(M.Sensors.Count(), Model->rowCount()); ++I) {
        const auto It = M.Health->Sensors().find(M.Sensors.Items(I)->SerialID);
        if (It == M.Health->Sensors().end()) {
            Model->SetRowTip(I, QString());
            continue;
        }
        const devices::TSensorHealth& H = It->second;
        const auto N = [](uint64_t V) { return static_cast<long long>(V); };
        const std::string Rate = std::to_string(std::lround(H.FailureRate(Now) * 100)) + "%";
        std::string Tip =
            lang::FormatMessage(Hint, {N(H.Reads), N(H.GoodReads), N(H.CrcFailures), N(H.Retries),
                                       N(H.Absent), N(H.PowerOnValues), Rate});
        // The warning icon's reason comes first.
        if (H.Warned)
            Tip =
                lang::FormatMessage(
                    Warning, {Rate, static_cast<long long>(Context->Settings.HealthFailureRate)}) +
                "\n" + Tip;
        Model->SetRowTip(I, QString::fromStdString(Tip));
    }
    Model->RepaintColumn(0);
}

void TSensorTableView::AskHealth() {
    platform::TEventPump& Pump = Context->Pump;
    if (HealthAsked && platform::TicksSince(HealthAskedAt, Pump.TickCount()) < 60000)
        return;
    HealthAsked = true;
    HealthAskedAt = Pump.TickCount();
    Context->Monitor.RequestHealth();
}

void TSensorTableView::ShowScrollHint() {
    const auto [First, Last] = VisibleRows();
    const TSensorView& View = Context->Snapshot.Sensors;
    auto Name = [&View](int I) {
        const devices::TSensorInfo* S = View.Items(I);
        return S ? QString::fromStdString(S->Name) : QString();
    };
    QToolTip::showText(QCursor::pos(), Name(First) + "-" + Name(Last), this);
}

void TSensorTableView::DrawCell(QPainter& P, int Col, int Row, const QRect& Rect) {
    const TMonitorSnapshot& M = Context->Snapshot;
    if (M.State == monitor::TMonitorState::Offline || Row >= M.Sensors.Count() ||
        Row >= monitor::MaxSensors)
        return;
    if (Col == 0)
        DrawState(P, Row, Rect);
    else if (Col == 6)
        DrawOptions(P, Row, Rect);
    else if (Col == 7)
        DrawSwatch(P, Row, Rect);
}

void TSensorTableView::DrawState(QPainter& P, int I, const QRect& Rect) {
    const TMonitorSnapshot& M = Context->Snapshot;
    const devices::TSensorInfo* Sensor = M.Sensors.Items(I);
    const size_t U = static_cast<size_t>(I);
    int A = M.LastAlarm[U];
    if (!(window::OptionsOf(Sensor) & devices::optAlarm) && A != devices::atOff &&
        A != devices::atError)
        A = devices::atNormal;
    if (A == devices::atOff)
        return;
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    const int Status =
        Sensor->Values.size() > devices::tvStatus ? Sensor->Values[devices::tvStatus] : 0;
    const int Top = Rect.top() + 1;
    const bool Running = M.State == monitor::TMonitorState::Running;
    if (Running && A != devices::atError) {
        const double Celsius =
            devices::ConvertTemp(M.Sensors.Scale, devices::tfCelsius, M.LastTemp[U]);
        const int Sign = Celsius > 0   ? dialogs::thermoAboveZero
                         : Celsius < 0 ? dialogs::thermoBelowZero
                                       : dialogs::thermoAtZero;
        P.drawPixmap(Rect.left() + 22, Top, ThermoImage(Sign, 16, Dpr));
        if (A == devices::atHigh || A == devices::atLow)
            P.drawPixmap(Rect.left() + 40, Top,
                         ThermoImage(A == devices::atHigh ? dialogs::thermoHighAlarm
                                                          : dialogs::thermoLowAlarm,
                                     16, Dpr));
    }
    if (!M.Sensors.Online)
        return;
    const bool Error = (A == devices::atError && Status != devices::errSensorRead) ||
                       (Running && Status == devices::errSensorRead);
    // A sensor that fails too often (the tooltip says how often) shows a warning in place of the
    // sign that its reading is fine.
    P.drawPixmap(Rect.left() + 4, Top,
                 MainImage(Error               ? dialogs::picSensorError
                           : M.Warned(*Sensor) ? dialogs::picSensorWarning
                                               : dialogs::picSensorFine,
                           16, Dpr));
}

void TSensorTableView::DrawOptions(QPainter& P, int I, const QRect& Rect) {
    const devices::TSensorInfo* Sensor = Context->Snapshot.Sensors.Items(I);
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    int X = Rect.left() + 1;
    auto Put = [&](int Image) {
        P.drawPixmap(X, Rect.top() + 1, MainImage(Image, 16, Dpr));
        X += 18;
    };
    const int32_t Options = window::OptionsOf(Sensor);
    if (Options & devices::optAlarm)
        Put(dialogs::picAlarmOption);
    if (Options & devices::optLog)
        Put(dialogs::picLog);
    if (Options & devices::optSound)
        Put(dialogs::picSound);
    const int32_t Max = Sensor->Settings[devices::swMaxAction];
    const int32_t Min = Sensor->Settings[devices::swMinAction];
    if (Max == devices::actSwitch)
        Put(dialogs::picHighSwitch);
    else if (devices::IsPortAction(Max))
        Put(dialogs::picHighPortBit);
    if (Min == devices::actSwitch)
        Put(dialogs::picLowSwitch);
    else if (devices::IsPortAction(Min))
        Put(dialogs::picLowPortBit);
}

void TSensorTableView::DrawSwatch(QPainter& P, int I, const QRect& Rect) {
    const devices::TSensorInfo* Sensor = Context->Snapshot.Sensors.Items(I);
    if (Sensor->Settings[devices::swSeriesIndex] < 0)
        return;
    const int Mid = Rect.center().y();
    const QRect Swatch(QPoint(Rect.left() + 5, Mid - 5), QPoint(Rect.right() - 5, Mid + 5));
    const QColor Bg = window::FromTColor(Context->Settings.TableBGColor);
    P.setPen(QColor(255 - Bg.red(), 255 - Bg.green(), 255 - Bg.blue()));
    P.setBrush(Qt::NoBrush);
    P.drawRect(Swatch);
    P.fillRect(Swatch.adjusted(1, 1, 0, 0),
               window::FromTColor(static_cast<uint32_t>(Sensor->Settings[devices::swSeriesColor])));
}

} // namespace vantrel::app
