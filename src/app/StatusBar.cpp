#include "app/StatusBar.h"

#include "app/Images.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatePresentation.h"
#include "dialogs/Pictures.h"

#include <QHBoxLayout>
#include <QStatusTipEvent>
#include <QTime>

namespace vantrel::app {

namespace {

QLabel* Panel(QWidget* Parent, const char* Name, int Width, const QString& Hint) {
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    L->setAlignment(Qt::AlignCenter);
    L->setFrameShape(QFrame::StyledPanel);
    L->setFrameShadow(QFrame::Sunken);
    if (Width > 0)
        L->setFixedWidth(Width);
    L->setToolTip(Hint);
    return L;
}

} // namespace

TStatusBar::TStatusBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("StBar"));
    setFixedHeight(24);
    setAutoFillBackground(true);
    auto* Outer = new QHBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Pages = new QStackedWidget(this);
    Outer->addWidget(Pages);

    auto* Panels = new QWidget(Pages);
    auto* Row = new QHBoxLayout(Panels);
    Row->setContentsMargins(2, 1, 2, 1);
    Row->setSpacing(2);
    Glyph = Panel(Panels, "ActivityPanel", 24, QStringLiteral("Индикатор активности"));
    Labels[0] = Glyph;
    Labels[1] = Panel(Panels, "AdapterPanel", 70, QStringLiteral("Тип адаптера MicroLAN"));
    Labels[2] = Panel(Panels, "PortPanel", 50, QStringLiteral("Коммуникационный порт"));
    Labels[3] = Panel(Panels, "CountPanel", 95, QStringLiteral("Количество датчиков в базе"));
    Panel4 = new QStackedWidget(Panels);
    Panel4->setFixedWidth(100);
    Progress = new QProgressBar(Panel4);
    Progress->setRange(0, 100);
    Progress->setTextVisible(false);
    Clock = Panel(Panel4, "ClockPanel", 0, QStringLiteral("Системное время"));
    Panel4->addWidget(Clock);
    Panel4->addWidget(Progress);
    Labels[4] = Clock;
    Labels[5] = Panel(Panels, "ConversionPanel", 65, QStringLiteral("Время преобразования"));
    Labels[6] = Panel(Panels, "MessagePanel", 0, QString());
    Labels[6]->setMinimumWidth(250);
    Labels[6]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Labels[6]->setIndent(6);
    Row->addWidget(Glyph);
    Row->addWidget(Labels[1]);
    Row->addWidget(Labels[2]);
    Row->addWidget(Labels[3]);
    Row->addWidget(Panel4);
    Row->addWidget(Labels[5]);
    Row->addWidget(Labels[6], 1);
    Pages->addWidget(Panels);

    Single = new QLabel(Pages);
    Single->setIndent(6);
    Single->setFrameShape(QFrame::StyledPanel);
    Single->setFrameShadow(QFrame::Sunken);
    Pages->addWidget(Single);

    ClockTimer.setInterval(1000);
    connect(&ClockTimer, &QTimer::timeout, this, &TStatusBar::Tick);
    SetGaugeMode(false);
}

void TStatusBar::SetGlyph(const QPixmap& Pixmap) {
    Glyph->setPixmap(Pixmap);
}

void TStatusBar::SetText(int Panel, const QString& Text) {
    if (Panel >= 1 && Panel <= 6 && Panel != 4) {
        Labels[static_cast<size_t>(Panel)]->setText(Text);
        if (Panel == 6) {
            Message = Text;
            Labels[6]->setToolTip(Text);
        }
    }
}

QString TStatusBar::Text(int Panel) const {
    return Panel >= 1 && Panel <= 6 ? Labels[static_cast<size_t>(Panel)]->text() : QString();
}

void TStatusBar::SetHint(int Panel, const QString& Hint) {
    if (Panel == 4) {
        Panel4->setToolTip(Hint);
        Progress->setToolTip(Hint);
        Clock->setToolTip(Hint);
    } else if (Panel >= 0 && Panel <= 6) {
        Labels[static_cast<size_t>(Panel)]->setToolTip(Hint);
    }
}

void TStatusBar::SetGaugeMode(bool On) {
    Gauge = On;
    Panel4->setCurrentWidget(On ? static_cast<QWidget*>(Progress) : Clock);
    if (On) {
        ClockTimer.stop();
        Progress->setValue(0);
    } else {
        Tick();
        ClockTimer.start();
    }
}

void TStatusBar::SetGauge(int Percent) {
    Progress->setValue(std::clamp(Percent, 0, 100));
}

int TStatusBar::GaugeValue() const {
    return Progress->value();
}

void TStatusBar::SetSimpleText(const QString& Text) {
    Single->setText(Text);
}

void TStatusBar::SetSimple(bool On) {
    Pages->setCurrentIndex(On ? 1 : 0);
}

bool TStatusBar::Simple() const {
    return Pages->currentIndex() == 1;
}

QString TStatusBar::SimpleText() const {
    return Single->text();
}

void TStatusBar::SetColours(QColor Background, QColor Font, QColor ProgressColour) {
    QPalette P = palette();
    P.setColor(QPalette::Window, Background);
    P.setColor(QPalette::WindowText, Font);
    P.setColor(QPalette::Highlight, ProgressColour);
    setPalette(P);
    for (QLabel* L : Labels)
        if (L)
            L->setPalette(P);
    Single->setPalette(P);
    Progress->setPalette(P);
    Progress->setStyleSheet(QStringLiteral("QProgressBar{border:1px solid %1;background:%2;}"
                                           "QProgressBar::chunk{background:%3;}")
                                .arg(Background.darker(140).name(), Background.lighter(115).name(),
                                     ProgressColour.name()));
}

void TStatusBar::ShowStatusTipsOf(QWidget* Window) {
    Window->installEventFilter(this);
}

bool TStatusBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::StatusTip)
        return QWidget::eventFilter(Watched, Event);
    const QString Tip = static_cast<QStatusTipEvent*>(Event)->tip();
    Labels[6]->setText(Tip.isEmpty() ? Message : Tip);
    return true;
}

void TStatusBar::Tick() {
    Clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void TStatusBar::Follow(const TViewContext& C) {
    Context = &C;
    connect(&C.Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState, const std::string& Error) { StateChanged(Error); });
    connect(&C.Events, &TMonitorBridge::ListsChanged, this, [this] {
        if (!Context->Snapshot.Monitoring())
            ShowBus();
        SetText(5, QString::number(Context->Snapshot.Sensors.TimeConv) + QStringLiteral("µS"));
    });
    connect(&C.Events, &TMonitorBridge::SensorRead, this,
            [this] { SetLed(dialogs::picLedReading); });
    connect(&C.Events, &TMonitorBridge::CycleDone, this, &TStatusBar::CycleDone);
    connect(&C.Events, &TMonitorBridge::Progress, this, [this](int Percent) {
        if (Context->Snapshot.State == monitor::TMonitorState::Running)
            SetGauge(Context->Snapshot.Sensors.Count() <= 10 ? 100 : Percent);
    });
    // A file that cannot be written, and when it can again.
    connect(&C.Events, &TMonitorBridge::WriteProblem, this,
            [this](const std::string& Text) { SetText(6, QString::fromStdString(Text)); });
}

void TStatusBar::SetLed(int Picture) {
    SetGlyph(MainImage(Picture, 16, devicePixelRatioF()));
}

void TStatusBar::ShowBus() {
    const TSensorView& View = Context->Snapshot.Sensors;
    SetText(1, QString::fromStdString(View.Adapter));
    SetText(2, QString::fromStdString(View.Port));
    SetText(3, Context->Fmt(lang::TMes::SensorCount, {static_cast<long long>(View.Count())}));
    SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
}

void TStatusBar::StateChanged(const std::string& Error) {
    const TMonitorSnapshot& M = Context->Snapshot;
    const TStatePresentation P = PresentState(M.Previous, M.State, !Error.empty());
    if (P.Led >= 0)
        SetLed(P.Led);
    if (P.StatusMessage)
        SetText(6,
                Context->NowText(M.State == monitor::TMonitorState::Running ? "short" : "journal") +
                    "-" + Context->Mes(*P.StatusMessage));
    if (M.State == monitor::TMonitorState::Stopped)
        SetSimple(false);
    if (P.SessionOpened)
        ShowBus();
    if (P.Hint == TTrayHint::Error) {
        // The session failed: the error shows until it is retried.
        SetSimpleText(Context->ErrorText(Error));
        SetSimple(true);
    }
    const bool Running = M.State == monitor::TMonitorState::Running;
    SetGaugeMode(Running);
    if (Running)
        SetGauge(0);
    SetHint(4, Context->Mes(Running ? lang::TMes::ReadingIndicator : lang::TMes::SystemTime));
    SetText(5, QString::number(M.Sensors.TimeConv) + QStringLiteral("µS"));
}

void TStatusBar::CycleDone(const monitor::TCycleEvent& E) {
    const TMonitorSnapshot& M = Context->Snapshot;
    if (M.State != monitor::TMonitorState::Running)
        return;
    SetLed(dialogs::picLedConverting);
    bool SensorShown = false;
    for (const monitor::TReading& R : E.Readings) {
        const devices::TSensorInfo* Sensor = M.Sensors.Items(R.Index);
        if (!Sensor || !(Sensor->Settings[devices::swDisplay] & devices::dispStatusBar))
            continue;
        SensorShown = true;
        SetText(6, Context->NowText("time") + ' ' + Context->Mes(lang::TMes::Sensor) + " \"" +
                       QString::fromStdString(Sensor->Name) +
                       "\" : " + Context->Temperature(3, R.Temperature.Raw()));
    }
    SetText(5, QString::number(M.Sensors.TimeConv) + QStringLiteral("µS"));
    if (!SensorShown)
        SetText(6, QString::fromStdString(E.Statistics));
}

} // namespace vantrel::app
