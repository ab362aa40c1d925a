#include "app/ThermometerWindow.h"

#include "app/Images.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatePresentation.h"
#include "lang/Format.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::app {

namespace {

// Halves go to the even neighbour.
int RoundEven(double V) {
    return static_cast<int>(std::nearbyint(V));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Gauge

TThermoGauge::TThermoGauge(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Thermo"));
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(10);
    setFont(F);
    setMinimumHeight(200);
}

int TThermoGauge::Top() const {
    return std::max(14, QFontMetrics(font()).height() / 2 + 2);
}

int TThermoGauge::Bottom() const {
    return height() - (QFontMetrics(font()).height() + 8) - 30;
}

double TThermoGauge::YOf(double V) const {
    const double Span = Maximum - Minimum;
    if (Span == 0)
        return Bottom();
    return Bottom() - (V - Minimum) / Span * (Bottom() - Top());
}

std::vector<TThermoGauge::TScaleLabel> TThermoGauge::ScaleLabels() const {
    std::vector<TScaleLabel> Labels;
    if (Maximum == Minimum || Bottom() <= Top())
        return Labels;
    const QFontMetrics FM(font());
    const auto Put = [&](double V) {
        const double Y = YOf(V);
        Labels.push_back(
            {QString::number(V), QRectF(2, Y - FM.height() / 2.0, TubeX() - 26, FM.height())});
    };
    Put(Maximum);
    Put(Minimum);
    const double Lo = std::min(Minimum, Maximum), Hi = std::max(Minimum, Maximum);
    const int Big = std::max(1, Step);
    const long long First = static_cast<long long>(std::ceil(Lo / Big));
    const long long Last = static_cast<long long>(std::floor(Hi / Big));
    if (Last - First > 2000)
        return Labels;
    for (long long I = First; I <= Last; ++I) {
        const double Y = YOf(double(I * Big));
        if (std::abs(Y - YOf(Maximum)) >= FM.height() && std::abs(Y - YOf(Minimum)) >= FM.height())
            Put(double(I * Big));
    }
    return Labels;
}

void TThermoGauge::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.fillRect(rect(), palette().color(QPalette::Window));
    const QFontMetrics FM(font());
    const int CaptionH = FM.height() + 8;
    const int Top = this->Top(), Bottom = this->Bottom();
    const int TubeW = 12;
    const int TubeX = this->TubeX();
    const double Span = Maximum - Minimum;
    // Lines and text in the theme's text colour: black would vanish on a dark theme.
    const QColor Ink = palette().color(QPalette::WindowText);

    // Scale: marks and labels before the tube.
    P.setPen(Ink);
    if (Span != 0 && Bottom > Top) {
        const double Lo = std::min(Minimum, Maximum), Hi = std::max(Minimum, Maximum);
        const int Small = std::max(1, SmallStep), Big = std::max(1, Step);
        const long long First = static_cast<long long>(std::ceil(Lo / Small));
        const long long Last = static_cast<long long>(std::floor(Hi / Small));
        if (Last - First <= 2000)
            for (long long I = First; I <= Last; ++I) {
                const long long V = I * Small;
                const double Y = YOf(double(V));
                const int Len = V % Big == 0 ? 14 : 8;
                P.drawLine(QPointF(TubeX - 4 - Len, Y), QPointF(TubeX - 4, Y));
            }
        // The ends carry a long mark too, whether or not they fall on a step.
        for (const double End : {Minimum, Maximum})
            P.drawLine(QPointF(TubeX - 18, YOf(End)), QPointF(TubeX - 4, YOf(End)));
        for (const TScaleLabel& L : ScaleLabels())
            P.drawText(L.Rect, Qt::AlignRight | Qt::AlignVCenter, L.Text);
    }

    // Tube and bulb.
    const double Clamped =
        Span == 0 ? Minimum
                  : std::clamp(Value, std::min(Minimum, Maximum), std::max(Minimum, Maximum));
    const double Level = YOf(Clamped);
    const QRectF Tube(TubeX, Top - 6, TubeW, Bottom - Top + 12);
    P.setPen(QPen(Ink, 1));
    P.setBrush(ColorAbove);
    P.drawRoundedRect(Tube, TubeW / 2.0, TubeW / 2.0);
    P.setPen(Qt::NoPen);
    P.setBrush(LevelColor);
    P.drawRect(QRectF(TubeX + 2, Level, TubeW - 4, Bottom + 8 - Level));
    const QPointF Bulb(TubeX + TubeW / 2.0, Bottom + 16);
    P.setPen(QPen(Ink, 1));
    P.drawEllipse(Bulb, 11, 11);

    // Marker beside the level.
    if (MarkerPicture > 0) {
        P.drawPixmap(QPointF(TubeX + TubeW + 4, Level - 8),
                     ThermoImage(MarkerPicture, 16, devicePixelRatioF()));
    } else {
        P.setPen(QPen(Ink, 1));
        P.setBrush(Qt::white);
        const double X = TubeX + TubeW + 3;
        P.drawPolygon(QPolygonF({{X, Level}, {X + 10, Level - 6}, {X + 10, Level + 6}}));
    }

    // Caption.
    P.setPen(Ink);
    P.drawText(QRect(0, height() - CaptionH, width(), CaptionH), Qt::AlignCenter, Caption);
}

// ---------------------------------------------------------------------------------------------
// Window

TThermometerWindow::TThermometerWindow(TThermometerSetup S, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Setup(std::move(S)) {
    setObjectName(QStringLiteral("ThermoForm"));
    QFont F(QStringLiteral("MS Sans Serif"));
    F.setPointSize(8);
    setFont(F);
    resize(160, 453);
    setMinimumWidth(160);

    Thermo = new TThermoGauge(this);
    ScaleBox = new QGroupBox(QStringLiteral("Шкала"), this);
    ScaleBox->setObjectName(QStringLiteral("GroupBox1"));
    ScaleBox->setFixedHeight(66);
    MaxLabel = new QLabel(QStringLiteral("Макс. "), ScaleBox);
    MinLabel = new QLabel(QStringLiteral("Мин."), ScaleBox);
    MaxLabel->setObjectName(QStringLiteral("MaxLabel"));
    MinLabel->setObjectName(QStringLiteral("MinLabel"));
    MaxTEdit = new QLineEdit(ScaleBox);
    MaxTEdit->setObjectName(QStringLiteral("MaxTEdit"));
    MinTEdit = new QLineEdit(ScaleBox);
    MinTEdit->setObjectName(QStringLiteral("MinTEdit"));
    for (QLineEdit* E : {MaxTEdit, MinTEdit}) {
        E->setAlignment(Qt::AlignRight);
        E->setValidator(new QIntValidator(-99999, 99999, E));
        E->setMaximumWidth(52);
    }
    OkBtn = new QPushButton(QStringLiteral("OK"), ScaleBox);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setMaximumWidth(40);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });

    auto* Grid = new QGridLayout(ScaleBox);
    Grid->setContentsMargins(6, 2, 6, 4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(MaxLabel, 0, 0);
    Grid->addWidget(MaxTEdit, 0, 1);
    Grid->addWidget(MinLabel, 1, 0);
    Grid->addWidget(MinTEdit, 1, 1);
    Grid->addWidget(OkBtn, 0, 2, 2, 1, Qt::AlignVCenter);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Thermo, 1);
    Layout->addWidget(ScaleBox);
    ScaleChange(50, -50);
}

TThermometerWindow::~TThermometerWindow() {
    Destroying = true;
}

void TThermometerWindow::Follow(const TViewContext& C) {
    Context = &C;
    connect(&C.Events, &TMonitorBridge::CycleDone, this, &TThermometerWindow::ShowCycle);
    connect(&C.Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState, const std::string& Error) {
                const TMonitorSnapshot& M = Context->Snapshot;
                if (PresentState(M.Previous, M.State, !Error.empty()).Ended)
                    hide();
            });
}

void TThermometerWindow::ShowCycle(const monitor::TCycleEvent& E) {
    const TMonitorSnapshot& M = Context->Snapshot;
    if (M.State != monitor::TMonitorState::Running || !parentWidget() ||
        !parentWidget()->isVisible())
        return;
    for (const monitor::TReading& R : E.Readings) {
        const devices::TSensorInfo* Sensor = M.Sensors.Items(R.Index);
        if (!Sensor || !(Sensor->Settings[devices::swDisplay] & devices::dispThermometer))
            continue;
        SensorIndex = R.Index;
        ShowTemperature(R.Alarm, R.Temperature.Raw());
        if (!isVisible())
            show();
    }
}

devices::TTempFormat TThermometerWindow::ScaleNow() const {
    return Setup.Scale ? Setup.Scale() : devices::tfCelsius;
}

QString TThermometerWindow::Unit() const {
    switch (ScaleNow()) {
    case devices::tfFarenheit:
        return QStringLiteral("°F");
    case devices::tfKelvin:
        return QStringLiteral("°K");
    default:
        return QStringLiteral("°C");
    }
}

void TThermometerWindow::ScaleChange(int MaxC, int MinC) {
    if (MaxC < ThermoLowest || MaxC > ThermoHighest)
        MaxC = ThermoHighest;
    if (MinC < ThermoLowest || MinC > ThermoHighest)
        MinC = ThermoLowest;
    MaxCelsius = MaxC;
    MinCelsius = MinC;
    const auto Scale = ScaleNow();
    DrawnScale = Scale;
    const auto Shown = [Scale](int C) {
        return static_cast<long long>(devices::ConvertTemp(devices::tfCelsius, Scale, C));
    };
    MaxTEdit->setText(QString::number(Shown(MaxC)));
    MinTEdit->setText(QString::number(Shown(MinC)));
    Thermo->Maximum = double(Shown(MaxC));
    Thermo->Minimum = double(Shown(MinC));
    const int Step = std::max(1, RoundEven(std::abs(MaxC - MinC) / 10.0));
    Thermo->Step = Step;
    Thermo->SmallStep = Step;
    Thermo->update();
}

int TThermometerWindow::EditCelsius(const QLineEdit* Edit) const {
    return RoundEven(devices::ToCelsius(ScaleNow(), Edit->text().toDouble()));
}

bool TThermometerWindow::EditCorrect(QLineEdit* Edit, lang::TMes Message) {
    if (!Edit->isEnabled())
        return true;
    const int C = EditCelsius(Edit);
    if (C >= ThermoLowest && C <= ThermoHighest)
        return true;
    const auto Scale = ScaleNow();
    const auto Whole = [Scale](int Celsius) {
        return static_cast<long long>(devices::ConvertTemp(devices::tfCelsius, Scale, Celsius));
    };
    const std::string U = Unit().toStdString();
    const QString Format = Setup.Message ? Setup.Message(Message) : QString();
    const QString Text = QString::fromStdString(lang::FormatMessage(
        Format.toStdString(),
        {Edit->text().toStdString(), U, Whole(ThermoLowest), U, Whole(ThermoHighest), U}));
    if (Setup.Warn)
        Setup.Warn(Text);
    Edit->setFocus();
    Edit->selectAll();
    return false;
}

bool TThermometerWindow::MaxTEditCorrect() {
    return EditCorrect(MaxTEdit, lang::TMes::HighLimitOutOfRange);
}

bool TThermometerWindow::MinTEditCorrect() {
    return EditCorrect(MinTEdit, lang::TMes::LowLimitOutOfRange);
}

void TThermometerWindow::OkBtnClick() {
    if (!MaxTEditCorrect() || !MinTEditCorrect())
        return;
    ScaleChange(EditCelsius(MaxTEdit), EditCelsius(MinTEdit));
    Setup.SaveScale({EditCelsius(MaxTEdit), EditCelsius(MinTEdit)});
}

const devices::TSensorInfo* TThermometerWindow::Shown() const {
    return Setup.Sensor ? Setup.Sensor(SensorIndex) : nullptr;
}

void TThermometerWindow::FormShow() {
    const devices::TSensorInfo* Sensor = Shown();
    if (!Sensor)
        return;
    ShowTitle(QString::fromStdString(Sensor->Name));
    const config::TThermoScale Saved = Setup.SavedScale().value_or(config::TThermoScale{});
    const auto Checked = [](int V) { return V < -100000 || V > 100000 ? ThermoHighest + 1 : V; };
    ScaleChange(Checked(Saved.Max), Checked(Saved.Min));
}

int TThermometerWindow::WidthForTitle(const QString& Name) const {
    // Title bars use a bold font a little larger than the application's; the margin holds the
    // window's icon, the close button and the frame.
    QFont TitleFont = QApplication::font();
    TitleFont.setBold(true);
    TitleFont.setPointSizeF(std::max(TitleFont.pointSizeF(), 10.0) * 1.2);
    const QFontMetrics Title(TitleFont);
    return std::max(minimumWidth(), Title.horizontalAdvance(Name) + 3 * Title.height() + 60);
}

void TThermometerWindow::ShowTitle(const QString& Name) {
    setWindowTitle(Name);
    const int Wanted = WidthForTitle(Name);
    if (width() < Wanted)
        resize(Wanted, height());
}

void TThermometerWindow::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!Placed) {
        // First shown at the right edge of the screen, out of the way of the main window.
        Placed = true;
        if (const QScreen* Screen = screen()) {
            const QRect Area = Screen->availableGeometry();
            move(Area.right() - frameGeometry().width() - 20, Area.top() + 40);
        }
    }
    FormShow();
}

void TThermometerWindow::closeEvent(QCloseEvent* Event) {
    // Closing by hand clears this sensor's choice for the thermometer; hiding keeps it.
    if (!Destroying && Shown() && Setup.Closed)
        Setup.Closed(SensorIndex);
    Event->accept();
}

void TThermometerWindow::ShowTemperature(int State, double X) {
    const devices::TSensorInfo* Sensor = Shown();
    if (!Sensor)
        return;
    ShowTitle(QString::fromStdString(Sensor->Name));
    const auto Scale = ScaleNow();
    if (Scale != DrawnScale)
        ScaleChange(MaxCelsius, MinCelsius);
    if (Sensor->Enabled) {
        Thermo->Value = X;
        if (devices::IsTemperature(X)) {
            Thermo->LevelColor =
                devices::ToCelsius(Scale, X) >= 0 ? QColor(Qt::red) : QColor(Qt::blue);
        } else {
            Thermo->LevelColor = Qt::black;
            State = devices::atNormal;
        }
        const bool Alarm = (Sensor->Settings[devices::swOptions] & devices::optAlarm) &&
                           (State == devices::atHigh || State == devices::atLow);
        Thermo->MarkerPicture =
            Alarm ? (State == devices::atHigh ? dialogs::thermoHighAlarm : dialogs::thermoLowAlarm)
                  : 0;
        Thermo->Caption = QString::fromStdString(devices::FormatTemp(Scale, 3, X));
    } else {
        Thermo->LevelColor = Qt::black;
        Thermo->Caption = Setup.Message ? Setup.Message(lang::TMes::Off) : QString();
    }
    Thermo->update();
}

} // namespace vantrel::app
