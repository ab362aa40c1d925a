/*
 * Runs the program's options dialog: it builds six pages of widgets, fills them from the settings
 * each time the window is shown, and gathers the result when it closes with OK. Work is the edited
 * copy and Shown the copy as it was at showing; Edit compares the two and hands out a function
 * that applies just the differences. Chart options and colours go into Work as they are changed,
 * while the other pages are read into it in FormClose. The Loading flag keeps widget signals from
 * acting as user edits while code sets the values. The monitor state decides which pages can be
 * opened, and the chart's sensor lists are written straight to the sensors on closing.
 */
#include "dialogs/OptionsDialog.h"

#include "devices/BusApi.h"
#include "dialogs/ColorList.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/OptionWidgets.h"
#include "lang/Catalogue.h"
#include "lang/Format.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QSysInfo>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>

namespace vantrel::dialogs {

namespace {

// Adapter list order and the port type number each item stores (the settings keep the
// interface's port type).
constexpr std::array<int, 5> PortTypeOfItem{devices::ptDS9097E, devices::ptDS9097U,
                                            devices::ptDS1410E, devices::ptDS1490, devices::ptW1};

// The reverse of indexing PortTypeOfItem: finds the list position that stores a port type, or -1
// for a type the list does not offer.
int ItemOfPortType(int PortType) {
    for (size_t I = 0; I < PortTypeOfItem.size(); ++I)
        if (PortTypeOfItem[I] == PortType)
            return static_cast<int>(I);
    return -1;
}

// The list a port type offers: prefix and number of ports.
struct TPortList {
    const char* Prefix;
    int Count;
};
// The item texts are the prefix followed by 1 to Count, so LPT gives LPT1 and LPT2. An unknown
// type still gets four entries, which are then bare numbers.
TPortList PortListOf(int PortType) {
    switch (PortType) {
    case devices::ptDS9097E:
    case devices::ptDS9097U:
        return {"COM", 4};
    case devices::ptDS1410E:
        return {"LPT", 2};
    case devices::ptDS1490:
        return {"USB", 4};
    case devices::ptW1:
        return {"W1", 4};
    default:
        return {"", 4};
    }
}

// The help section of the MQTT page (the other pages count from 13).
constexpr int MqttHelpContext = 27;

// Returns a reference into the sensor's own settings, so the same helper reads the value in
// FormShow and writes it in FormClose.
int& SeriesIndexOf(devices::TSensorInfo* Sensor) {
    return Sensor->Settings[devices::swSeriesIndex];
}

QGroupBox* Group(const QString& Title, QWidget* Parent) {
    auto* G = new QGroupBox(Title, Parent);
    return G;
}

// Fields keep their preferred width here; the MQTT page overrides this policy so that its text
// fields use the full width.
QFormLayout* Form(QWidget* On) {
    auto* F = new QFormLayout(On);
    F->setContentsMargins(8, 4, 8, 6);
    F->setVerticalSpacing(4);
    F->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return F;
}

// Gives back the widget with its own type, so creating, naming and storing fit in one expression.
// Name must be plain Latin-1, and renaming a widget breaks whatever looks it up by that name.
template <class T> T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

} // namespace

TOptionsDialog::TOptionsDialog(TOptionsSetup S_, QWidget* Parent)
    : QDialog(Parent), Setup(std::move(S_)) {
    setWindowFlags(DialogFrame);
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Настройка"));
    // With no message source given, the built-in texts are used, so Mes and Text can call their
    // functions directly.
    if (!Setup.Message)
        Setup.Message = [](lang::TMes Id) { return std::string(lang::BuiltinMessage(Id)); };
    if (!Setup.Text)
        Setup.Text = [](std::string_view Key) {
            return std::string(lang::BuiltinText("TOptionForm", Key));
        };
    if (!Setup.Warn)
        Setup.Warn = [this](const QString& Text) {
            QMessageBox::warning(this, windowTitle(), Text, QMessageBox::Ok);
        };
    if (!Setup.BrowseSound)
        Setup.BrowseSound = [this](const QString& Current) {
            // Starts in the folder of the present file, or in the common sound folder when none is
            // chosen yet.
            const QString Folder =
                Current.isEmpty() ? Q(Setup.SoundFolder) : QFileInfo(Current).absolutePath();
            QFileDialog Dialog(this, windowTitle(), Folder, QStringLiteral("Sound File (*.wav)"));
            Dialog.setDefaultSuffix(QStringLiteral("wav"));
            Dialog.setFileMode(QFileDialog::ExistingFile);
            if (!Current.isEmpty())
                Dialog.selectFile(Current);
            // A cancelled dialog gives an empty string, which BrowseClick takes as no change.
            return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()
                       ? Dialog.selectedFiles().first()
                       : QString();
        };
    // From here on Setup.Sound is used without a test in PlayClick, StopSoundClick and FormClose.
    if (!Setup.Sound)
        Setup.Sound = MakeWavePreview();
    // Gives Work real values before the first showing; FormShow copies the settings again each
    // time, so later changes to them are picked up.
    Work = *Setup.Settings;

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    MainSheet = CreateMainSheet();
    LogSheet = CreateLogSheet();
    ChartSheet = CreateChartSheet();
    SoundSheet = CreateSoundSheet();
    ColorSheet = CreateColorSheet();
    MqttSheet = CreateMqttSheet();
    PageControl1->addTab(MainSheet, QStringLiteral("Основные"));
    PageControl1->addTab(LogSheet, QStringLiteral("Лог"));
    PageControl1->addTab(ChartSheet, QStringLiteral("График"));
    PageControl1->addTab(SoundSheet, QStringLiteral("Звуки"));
    PageControl1->addTab(ColorSheet, QStringLiteral("Цвет"));
    PageControl1->addTab(MqttSheet, QStringLiteral("MQTT"));
    // Connected after the tabs are added, because adding the first tab already makes it current
    // and emits this signal. The signal arrives after the switch has happened, so a refused page
    // is handled by switching back to LastPage.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Loading || Index == LastPage)
            return;
        if (!PageControl1Changing()) {
            // Stays where it was: only "Основные" is open while monitoring or offline.
            const bool Was = Loading;
            // Switching back emits the same signal again; with Loading set the nested call returns
            // at its first test. The former value is restored afterwards and not simply cleared.
            Loading = true;
            PageControl1->setCurrentIndex(LastPage);
            Loading = Was;
            return;
        }
        // Only an accepted page becomes the one to return to.
        LastPage = Index;
        PageControl1Change();
    });

    OkBtn = Named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    CancelBtn = Named(new QPushButton(QStringLiteral("Отменить"), this), "CancelBtn");
    HelpBtn = Named(new QPushButton(QStringLiteral("Помощь"), this), "HelpBtn");
    OkBtn->setDefault(true);
    // OK runs the checks in accept first; Cancel goes to reject, which makes none. Both end in
    // done, where FormClose runs.
    connect(OkBtn, &QPushButton::clicked, this, &TOptionsDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TOptionsDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (Setup.ShowHelp)
            Setup.ShowHelp(Help);
    });
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OkBtn);
    Buttons->addWidget(CancelBtn);
    Buttons->addWidget(HelpBtn);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    Layout->addWidget(PageControl1, 1);
    Layout->addLayout(Buttons);
    resize(352, 459);
}

// Covers a dialog that is destroyed without going through done, where a preview could still be
// playing.
TOptionsDialog::~TOptionsDialog() {
    if (Setup.Sound)
        Setup.Sound->Stop();
}

// ---------------------------------------------------------------------------------------------
// Pages

QWidget* TOptionsDialog::CreateMainSheet() {
    auto* Page = Named(new QWidget, "MainSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);

    auto* Device = Named(Group(QStringLiteral("Настройки устройства"), Page), "DeviceBox");
    auto* DeviceForm = Form(Device);
    PNumCombo = Named(new QComboBox(Device), "PNumCombo");
    PTypeCombo = Named(new QComboBox(Device), "PTypeCombo");
    // The order must match PortTypeOfItem, because the position in this list is what gets
    // translated to and from a port type.
    PTypeCombo->addItems({QStringLiteral("DS9097E"), QStringLiteral("DS9097U"),
                          QStringLiteral("DS1410E"), QStringLiteral("DS1490"),
                          QStringLiteral("W1")});
    PNumCombo->setMinimumWidth(90);
    PTypeCombo->setMinimumWidth(90);
    DeviceForm->addRow(QStringLiteral("Коммуникационный порт:"), PNumCombo);
    DeviceForm->addRow(QStringLiteral("Тип адаптера MicroLan:"), PTypeCombo);
    // Connected after the items are added, and quiet while Loading: FormShow selects the adapter
    // and fills the port list itself.
    connect(PTypeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!Loading)
            PTypeComboChange();
    });
    Box->addWidget(Device);

    auto* Measure = Named(Group(QStringLiteral("Измерения"), Page), "MeasureBox");
    auto* MeasureForm = Form(Measure);
    // The edits take their limits from the configuration, and the error messages read them back
    // from the edits, so a changed limit needs no change here.
    const config::TBounds Interval = config::EditBounds("Measurement", "IntervalT");
    const config::TBounds Conversion = config::EditBounds("Measurement", "TConvert");
    IntervalTEdit =
        Named(new TBoundedFloatEdit(Interval.Min, Interval.Max, Measure), "IntervalTEdit");
    TConvEdit = Named(new TBoundedIntEdit(static_cast<int>(Conversion.Min),
                                          static_cast<int>(Conversion.Max), Measure),
                      "TConvEdit");
    TConvEdit->setSingleStep(50);
    IntervalTEdit->setMinimumWidth(110);
    TConvEdit->setMinimumWidth(110);
    // The edit calls this with the refused text when its bounds check fails, so the message can
    // quote what was typed.
    IntervalTEdit->OnBoundsError = [this](const QString& T) { IntervalTEditBoundsError(T); };
    TConvEdit->OnBoundsError = [this](const QString& T) { TConvEditBoundsError(T); };
    MeasureForm->addRow(QStringLiteral("Интервал опроса (сек.):"), IntervalTEdit);
    MeasureForm->addRow(QStringLiteral("Время преобразования (µS):"), TConvEdit);
    OverDriveChk = Named(new QCheckBox(QStringLiteral("Быстрый опрос"), Measure), "OverDriveChk");
    HRChk = Named(new QCheckBox(QStringLiteral("Высокое разрешение"), Measure), "HRChk");
    MeasureForm->addRow(OverDriveChk);
    MeasureForm->addRow(HRChk);
    Box->addWidget(Measure);

    // The position of the chosen item is stored as TempFormat, so items may not be reordered
    // without changing the meaning of saved settings.
    TempFormatGroup =
        Named(new TRadioGroup(QStringLiteral("Температура по:"),
                              {QStringLiteral("Цельсию"), QStringLiteral("Фаренгейту"),
                               QStringLiteral("Кельвину")},
                              3, Page),
              "TempFormatGroup");
    Box->addWidget(TempFormatGroup);

    auto* Startup = Named(Group(QStringLiteral("Настройки запуска"), Page), "StartupBox");
    auto* StartupBox = new QVBoxLayout(Startup);
    StartupBox->setContentsMargins(8, 4, 8, 6);
    StartupBox->setSpacing(2);
    StartupWinChk = Named(new QCheckBox(QStringLiteral("Запускать при входе в сеанс"), Startup),
                          "StartupWinChk");
    StartupWinChk->setToolTip(QStringLiteral("Запускать при входе в сеанс рабочего стола"));
    StartupStartChk =
        Named(new QCheckBox(QStringLiteral("Включить наблюдение при запуске"), Startup),
              "StartupStartChk");
    StartupMinChk =
        Named(new QCheckBox(QStringLiteral("Минимизировать программу при запуске"), Startup),
              "StartupMinChk");
    for (QCheckBox* C : {StartupWinChk, StartupStartChk, StartupMinChk})
        StartupBox->addWidget(C);
    Box->addWidget(Startup);
    Box->addStretch();
    return Page;
}

QWidget* TOptionsDialog::CreateLogSheet() {
    auto* Page = Named(new QWidget, "LogSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);
    SaveLogChk = Named(new QCheckBox(QStringLiteral("Записывать лог"), Page), "SaveLogChk");
    Box->addWidget(SaveLogChk);

    auto* Options = Named(Group(QStringLiteral("Настройки лог-файла"), Page), "LogOptionsBox");
    auto* OptBox = new QVBoxLayout(Options);
    OptBox->setContentsMargins(8, 4, 8, 6);
    OptBox->setSpacing(4);
    MaxSizeChk1 = Named(new QCheckBox(QStringLiteral("Ограничить размер файла (Кб):"), Options),
                        "MaxSizeChk1");
    const config::TBounds Size = config::EditBounds("LogFile", "MaxSize1");
    MaxSizeEdit =
        Named(new TBoundedIntEdit(static_cast<int>(Size.Min), static_cast<int>(Size.Max), Options),
              "MaxSizeEdit");
    MaxSizeEdit->setMinimumWidth(100);
    MaxSizeEdit->OnBoundsError = [this](const QString& T) { MaxSizeEditBoundsError(T); };
    auto* SizeRow = new QHBoxLayout;
    SizeRow->addWidget(MaxSizeChk1);
    SizeRow->addWidget(MaxSizeEdit);
    SizeRow->addStretch();
    OptBox->addLayout(SizeRow);
    ArchiveChk = Named(new QCheckBox(QStringLiteral("Архивация"), Options), "ArchiveChk");
    OptBox->addWidget(ArchiveChk);
    // These two radio buttons share the parent Options and so exclude each other by Qt's default.
    // The buttons of NewNameGroup have the group box as parent and form a separate choice.
    AlwaysRb =
        Named(new QRadioButton(QStringLiteral("Записывать при каждом опросе датчиков"), Options),
              "AlwaysRb");
    ChangeRb = Named(new QRadioButton(QStringLiteral("Записывать только при изменениях"), Options),
                     "ChangeRb");
    OptBox->addWidget(AlwaysRb);
    OptBox->addWidget(ChangeRb);
    // As with the temperature scale, the item position is the stored value: 0 is "Не использовать"
    // and 4 is "Каждый год".
    NewNameGroup =
        Named(new TRadioGroup(QStringLiteral("Новое имя файла"),
                              {QStringLiteral("Не использовать"), QStringLiteral("Каждый день"),
                               QStringLiteral("Каждую неделю"), QStringLiteral("Каждый месяц"),
                               QStringLiteral("Каждый год")},
                              2, Options),
              "NewNameGroup");
    OptBox->addWidget(NewNameGroup);
    Box->addWidget(Options);
    Box->addStretch();
    return Page;
}

QWidget* TOptionsDialog::CreateChartSheet() {
    auto* Page = Named(new QWidget, "ChartSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);

    auto* Main = Named(Group(QStringLiteral("Основные"), Page), "ChartMainBox");
    auto* MainBox = new QHBoxLayout(Main);
    MainBox->setContentsMargins(8, 2, 8, 4);
    VertGridChk = Named(new QCheckBox(QStringLiteral("Вертикальная  сетка"), Main), "VertGridChk");
    HorGridChk = Named(new QCheckBox(QStringLiteral("Горизонтальная сетка"), Main), "HorGridChk");
    LegendChk = Named(new QCheckBox(QStringLiteral("Легенда"), Main), "LegendChk");
    auto* Grids = new QVBoxLayout;
    Grids->addWidget(VertGridChk);
    Grids->addWidget(HorGridChk);
    MainBox->addLayout(Grids);
    MainBox->addWidget(LegendChk, 0, Qt::AlignTop);
    MainBox->addStretch();
    Box->addWidget(Main);

    auto* Axes = new QHBoxLayout;
    auto* Temp = Named(Group(QStringLiteral("Ось температуры"), Page), "TempAxisBox");
    auto* TempForm = Form(Temp);
    AutoChk = Named(new QCheckBox(QStringLiteral("Автомасштабирование"), Temp), "AutoChk");
    MaxLeft = Named(new QDoubleSpinBox(Temp), "MaxLeft");
    MinLeft = Named(new QDoubleSpinBox(Temp), "MinLeft");
    // The boxes show two decimals. A stored limit with more decimals is rounded only on screen,
    // since the handlers below ignore the value set while Loading; Work keeps the exact number
    // until the user edits it.
    for (QDoubleSpinBox* E : {MaxLeft, MinLeft}) {
        E->setRange(-100000, 100000);
        E->setDecimals(2);
        UseProgramLocale(E);
    }
    TempForm->addRow(AutoChk);
    TempForm->addRow(QStringLiteral("Верхняя отметка:"), MaxLeft);
    TempForm->addRow(QStringLiteral("Нижняя отметка:"), MinLeft);
    Axes->addWidget(Temp);

    auto* Time = Named(Group(QStringLiteral("Ось времени"), Page), "TimeAxisBox");
    auto* TimeForm = new QVBoxLayout(Time);
    TimeForm->setContentsMargins(8, 4, 8, 6);
    TimeForm->setSpacing(2);
    Ticks = Named(new QSpinBox(Time), "Ticks");
    MinorTicks = Named(new QSpinBox(Time), "MinorTicks");
    for (QSpinBox* E : {Ticks, MinorTicks})
        E->setRange(0, 99999);
    for (auto [Edit, Text] : {std::pair{Ticks, "Количество делений:"},
                              std::pair{MinorTicks, "Интервалы между делениями:"}}) {
        auto* Label = new QLabel(QString::fromUtf8(Text), Time);
        Label->setBuddy(Edit);
        TimeForm->addWidget(Label);
        TimeForm->addWidget(Edit);
    }
    TimeForm->addStretch();
    Axes->addWidget(Time);
    Box->addLayout(Axes);

    ChartList = Named(new TDualList(QStringLiteral("Датчики"), QStringLiteral("График"), Page),
                      "ChartList");
    // Moves towards the chart are counted against the sensor limit before the list changes.
    ChartList->MoveQuery = [this](int Count, bool ToRight) {
        return ChartListMoveQuery(Count, ToRight);
    };
    Box->addWidget(ChartList, 1);

    // Every change goes into the working copy at once.
    auto Check = [this](QCheckBox* C, bool config::TSettings::*Field) {
        // Field is a pointer to a member of the settings, so one handler body serves every check
        // box given to Check. It is applied to Work when the box is toggled, which makes it
        // independent of later reassignments of Work.
        connect(C, &QCheckBox::toggled, this, [this, Field](bool On) {
            if (!Loading)
                Work.*Field = On;
        });
    };
    // The names cross on purpose: vertical grid lines belong to the bottom axis and horizontal
    // ones to the left axis.
    Check(VertGridChk, &config::TSettings::BottomAxisGrid);
    Check(HorGridChk, &config::TSettings::LeftAxisGrid);
    Check(LegendChk, &config::TSettings::LegendVisible);
    Check(AutoChk, &config::TSettings::LeftAxisAuto);
    // No test of Loading here: the limits are editable only without automatic scaling, whoever
    // toggles the box. FormShow sets the same state itself, because toggled is not emitted when
    // the box already has the wanted value.
    connect(AutoChk, &QCheckBox::toggled, this, [this](bool On) {
        MaxLeft->setEnabled(!On);
        MinLeft->setEnabled(!On);
    });
    connect(MaxLeft, &QDoubleSpinBox::valueChanged, this, [this](double V) {
        if (!Loading)
            Work.LeftAxisMax = V;
    });
    connect(MinLeft, &QDoubleSpinBox::valueChanged, this, [this](double V) {
        if (!Loading)
            Work.LeftAxisMin = V;
    });
    // The user's edits reach Work at once, so FormClose does not read these spin boxes.
    connect(Ticks, &QSpinBox::valueChanged, this, [this](int V) {
        if (!Loading)
            Work.BottomAxisTicks = V;
    });
    connect(MinorTicks, &QSpinBox::valueChanged, this, [this](int V) {
        if (!Loading)
            Work.BottomAxisMinor = V;
    });
    return Page;
}

QWidget* TOptionsDialog::CreateSoundSheet() {
    auto* Page = Named(new QWidget, "SoundSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);
    SndEnabled = Named(new QCheckBox(QStringLiteral("Разрешить звуки"), Page), "SndEnabled");
    SndEnabled->setToolTip(QStringLiteral("Разрешить звуковое оповещение"));
    Box->addWidget(SndEnabled);

    auto* Grid = new QGridLayout;
    Grid->setHorizontalSpacing(4);
    Grid->setVerticalSpacing(2);
    // Captures Page, which becomes both the parent of each button and the source of the style's
    // icon.
    auto Tool = [Page](const char* Name, QStyle::StandardPixmap Icon, const QString& Hint) {
        auto* B = Named(new QToolButton(Page), Name);
        B->setIcon(Page->style()->standardIcon(Icon));
        B->setToolTip(Hint);
        B->setAutoRaise(true);
        return B;
    };
    const QString PlayHint = QStringLiteral("Воспроизведение");
    const QString StopHint = QStringLiteral("Остановить");
    // The object names are the keys of the language files ("PBtn1.Hint=...").
    struct TRow {
        const char* Label;
        const char* EditName;
        const char* LabelName;
        const char* Hint;
        // Address of the dialog member that receives the new widget. The loop below stores through
        // it, so the table can be written before any of the widgets exist.
        QLineEdit** Edit;
        QToolButton** Browse;
        const char* BrowseName;
        QToolButton** Play;
        const char* PlayName;
        QToolButton** Stop;
        const char* StopName;
    };
    const TRow Rows[] = {
        {"Ошибка", "ErrorSndEdit", "ErrorSndLabel", "Звук при ошибке", &ErrorSndEdit,
         &ErrorSndBrowse, "ErrorSndBrowse", &ErrorSndPlay, "PBtn1", &ErrorSndStop, "SpeedButton1"},
        {"Тревога (макс.)", "AlarmHSndEdit", "AlarmHSndLabel", "Звук при макс. тревоге",
         &AlarmHSndEdit, &AlarmHSndBrowse, "AlarmHSndBrowse", &AlarmHSndPlay, "PBtn2",
         &AlarmHSndStop, "SpeedButton2"},
        {"Тревога (мин.)", "AlarmLSndEdit", "AlarmLSndLabel", "Звук при мин.тревоге",
         &AlarmLSndEdit, &AlarmLSndBrowse, "AlarmLSndBrowse", &AlarmLSndPlay, "PBtn3",
         &AlarmLSndStop, "SpeedButton3"},
    };
    // Each sound takes two grid rows, the label above and the edit with its three buttons below,
    // so the third sound starts at R = 4 and has its edit in row 5.
    int R = 0;
    for (const TRow& Row : Rows) {
        auto* Edit = Named(new QLineEdit(Page), Row.EditName);
        Edit->setToolTip(QString::fromUtf8(Row.Hint));
        *Row.Edit = Edit;
        *Row.Browse = Tool(Row.BrowseName, QStyle::SP_DirOpenIcon, QString::fromUtf8(Row.Hint));
        *Row.Play = Tool(Row.PlayName, QStyle::SP_MediaPlay, PlayHint);
        *Row.Stop = Tool(Row.StopName, QStyle::SP_MediaStop, StopHint);
        Grid->addWidget(NamedLabel(Row.LabelName, Row.Label, Page), R, 0, 1, 4);
        Grid->addWidget(Edit, R + 1, 0);
        Grid->addWidget(*Row.Browse, R + 1, 1);
        Grid->addWidget(*Row.Play, R + 1, 2);
        Grid->addWidget(*Row.Stop, R + 1, 3);
        // The handlers keep the pointer Edit by value. They must not capture Row, because the
        // table is gone when this function returns.
        connect(*Row.Browse, &QToolButton::clicked, this, [this, Edit] { BrowseClick(Edit); });
        connect(*Row.Play, &QToolButton::clicked, this, [this, Edit] { PlayClick(Edit); });
        connect(*Row.Stop, &QToolButton::clicked, this, &TOptionsDialog::StopSoundClick);
        R += 2;
    }
    Box->addLayout(Grid);

    SndLoop = Named(new QCheckBox(QStringLiteral("Непрерывное воспроизведение"), Page), "SndLoop");
    SndSpeaker = Named(new QCheckBox(QStringLiteral("Системный динамик"), Page), "SndSpeaker");
    SndTakt = Named(new QCheckBox(QStringLiteral("Такт"), Page), "SndTakt");
    // The loop setting is passed only when playback starts, so changing it ends the sound being
    // played. The signal clicked is used and not toggled, so filling the page in FormShow does not
    // trigger it.
    connect(SndLoop, &QCheckBox::clicked, this, &TOptionsDialog::StopSoundClick);
    for (QCheckBox* C : {SndLoop, SndSpeaker, SndTakt})
        Box->addWidget(C);
    Box->addStretch();
    return Page;
}

QWidget* TOptionsDialog::CreateColorSheet() {
    auto* Page = Named(new QWidget, "ColorSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);
    // Selector and Colors are references to the dialog's members, so each call of Make also stores
    // the new widgets there. Index is the group number that ShowColor, StoreColor and ColorField
    // use: 0 chart, 1 table, 2 status bar.
    auto Make = [this, Page, Box](const QString& Title, const char* GroupName,
                                  const char* SelectorName, const QStringList& Items,
                                  const char* BoxName, int Index, QComboBox*& Selector,
                                  TColorBox*& Colors) {
        auto* G = Named(Group(Title, Page), GroupName);
        auto* F = Form(G);
        Selector = Named(new QComboBox(G), SelectorName);
        Selector->addItems(Items);
        Colors = Named(new TColorBox(G), BoxName);
        // An empty optional means the user cancelled the choice. Setup.PickColor is looked at on
        // each call and takes the place of the standard colour dialog when set.
        Colors->PickColor = [this](uint32_t Current) -> std::optional<uint32_t> {
            if (Setup.PickColor)
                return Setup.PickColor(Current);
            const QColor C = QColorDialog::getColor(ColorOf(Current), this);
            if (!C.isValid())
                return std::nullopt;
            return ColorNumber(C);
        };
        Selector->setMinimumWidth(160);
        Colors->setMinimumWidth(160);
        F->addRow(Selector);
        F->addRow(Colors);
        // Choosing another item only displays its colour; nothing is written until ColorChosen
        // arrives.
        connect(Selector, &QComboBox::currentIndexChanged, this, [this, Index] {
            if (!Loading)
                ShowColor(Index);
        });
        connect(Colors, &TColorBox::ColorChosen, this,
                [this, Index](uint32_t V) { StoreColor(Index, V); });
        Box->addWidget(G);
    };
    // The order of the items must follow the rows of the table in ColorField, which turns the
    // selector's position into a settings field.
    Make(QStringLiteral("График"), "ChartColorBox", "ChartColor",
         {QStringLiteral("Фон"), QStringLiteral("Надписи"), QStringLiteral("Сетка")}, "ColorBox1",
         0, ChartColor, ColorBox1);
    // The blank last entry here and in the status bar list has no colour behind it: ColorField
    // answers null for table item 4 and status item 3, so choosing it leaves the colour box as it
    // is and stores nothing.
    Make(QStringLiteral("Таблица"), "TableColorBox", "TableColor",
         {QStringLiteral("Фон"), QStringLiteral("Шрифт"), QStringLiteral("Колонки"),
          QStringLiteral("Шрифт колонок"), QString()},
         "ColorBox2", 1, TableColor, ColorBox2);
    Make(QStringLiteral("Строка состояния"), "StatusColorBox", "StatusColor",
         {QStringLiteral("Фон"), QStringLiteral("Шрифт"), QStringLiteral("Индикатор прогресса"),
          QString()},
         "ColorBox3", 2, StatusColor, ColorBox3);
    Box->addStretch();
    return Page;
}

QWidget* TOptionsDialog::CreateMqttSheet() {
    auto* Page = Named(new QWidget, "MqttSheet");
    auto* Box = new QVBoxLayout(Page);
    Box->setContentsMargins(6, 6, 6, 6);
    MqttEnabledChk = Named(new QCheckBox(QStringLiteral("Публиковать показания в MQTT"), Page),
                           "MqttEnabledChk");
    Box->addWidget(MqttEnabledChk);

    auto* Broker = Named(Group(QStringLiteral("Брокер"), Page), "MqttBrokerBox");
    auto* BrokerForm = Form(Broker);
    // Replaces the policy set by Form, since host names and file paths need the room.
    BrokerForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    MqttHostEdit = Named(new QLineEdit(Broker), "MqttHostEdit");
    const config::TBounds Port = config::EditBounds("MQTT", "Port");
    MqttPortEdit =
        Named(new TBoundedIntEdit(static_cast<int>(Port.Min), static_cast<int>(Port.Max), Broker),
              "MqttPortEdit");
    // A separate handler because this message comes from the dialog's own texts and not from the
    // message catalogue.
    MqttPortEdit->OnBoundsError = [this](const QString& T) { MqttPortEditBoundsError(T); };
    MqttTLSChk = Named(new QCheckBox(QStringLiteral("Шифрование TLS"), Broker), "MqttTLSChk");
    MqttCAFileEdit = Named(new QLineEdit(Broker), "MqttCAFileEdit");
    MqttCAFileEdit->setToolTip(QStringLiteral("Пусто: сертификаты системы"));
    MqttUserEdit = Named(new QLineEdit(Broker), "MqttUserEdit");
    // The password itself is never kept in the settings, only the file that holds it.
    MqttPasswordFileEdit = Named(new QLineEdit(Broker), "MqttPasswordFileEdit");
    MqttPasswordFileEdit->setToolTip(
        QStringLiteral("Файл с паролем в первой строке, доступный только владельцу (chmod 600)"));
    MqttClientIdEdit = Named(new QLineEdit(Broker), "MqttClientIdEdit");
    // What an empty client id or topic prefix stands for.
    MqttClientIdEdit->setPlaceholderText(QStringLiteral("vantrel-") + QSysInfo::machineHostName());
    BrokerForm->addRow(QStringLiteral("Адрес:"), MqttHostEdit);
    BrokerForm->addRow(QStringLiteral("Порт:"), MqttPortEdit);
    BrokerForm->addRow(MqttTLSChk);
    BrokerForm->addRow(QStringLiteral("Файл CA:"), MqttCAFileEdit);
    BrokerForm->addRow(QStringLiteral("Пользователь:"), MqttUserEdit);
    BrokerForm->addRow(QStringLiteral("Файл пароля:"), MqttPasswordFileEdit);
    BrokerForm->addRow(QStringLiteral("Идентификатор клиента:"), MqttClientIdEdit);
    Box->addWidget(Broker);

    auto* Publish = Named(Group(QStringLiteral("Публикация"), Page), "MqttPublishBox");
    auto* PublishForm = Form(Publish);
    PublishForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    MqttTopicPrefixEdit = Named(new QLineEdit(Publish), "MqttTopicPrefixEdit");
    MqttTopicPrefixEdit->setPlaceholderText(QStringLiteral("vantrel/") +
                                            QSysInfo::machineHostName());
    MqttQoSCombo = Named(new QComboBox(Publish), "MqttQoSCombo");
    // The texts equal their positions, so the current index is itself the QoS level that is loaded
    // and saved.
    MqttQoSCombo->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    MqttRetainChk =
        Named(new QCheckBox(QStringLiteral("Сохранять последние значения на брокере"), Publish),
              "MqttRetainChk");
    MqttDiscoveryChk = Named(new QCheckBox(QStringLiteral("Обнаружение в Home Assistant"), Publish),
                             "MqttDiscoveryChk");
    MqttSwitchCommandsChk =
        Named(new QCheckBox(QStringLiteral("Принимать команды переключения ключей"), Publish),
              "MqttSwitchCommandsChk");
    MqttMonitorCommandsChk = Named(
        new QCheckBox(QStringLiteral("Принимать команды запуска и остановки наблюдения"), Publish),
        "MqttMonitorCommandsChk");
    PublishForm->addRow(QStringLiteral("Префикс тем:"), MqttTopicPrefixEdit);
    PublishForm->addRow(QStringLiteral("QoS:"), MqttQoSCombo);
    for (QCheckBox* C :
         {MqttRetainChk, MqttDiscoveryChk, MqttSwitchCommandsChk, MqttMonitorCommandsChk})
        PublishForm->addRow(C);
    Box->addWidget(Publish);

    // The metrics box shares this page, so an error in its address opens the MQTT page in accept.
    auto* Metrics = Named(Group(QStringLiteral("Метрики Prometheus"), Page), "MetricsBox");
    auto* MetricsForm = Form(Metrics);
    MetricsForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    MetricsEnabledChk = Named(new QCheckBox(QStringLiteral("Отдавать /metrics по HTTP"), Metrics),
                              "MetricsEnabledChk");
    MetricsListenEdit = Named(new QLineEdit(Metrics), "MetricsListenEdit");
    MetricsListenEdit->setToolTip(
        QStringLiteral("127.0.0.1 — только этот компьютер; 0.0.0.0 — все сетевые интерфейсы"));
    MetricsForm->addRow(MetricsEnabledChk);
    MetricsForm->addRow(QStringLiteral("Адрес прослушивания:"), MetricsListenEdit);
    Box->addWidget(Metrics);
    Box->addStretch();
    return Page;
}

// ---------------------------------------------------------------------------------------------
// Showing

void TOptionsDialog::showEvent(QShowEvent* E) {
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Loading then would throw away what the user has already entered.
    if (!E->spontaneous())
        FormShow();
    QDialog::showEvent(E);
}

// Loads every page from the current settings and the monitor state. It runs before the window
// appears and starts a fresh edit: page, help section, port flag, Work and Shown are all reset.
void TOptionsDialog::FormShow() {
    const config::TSettings& F = *Setup.Settings;
    // Without a state source the monitor counts as stopped, which opens all pages.
    const monitor::TMonitorState State =
        Setup.State ? Setup.State() : monitor::TMonitorState::Stopped;
    // From here to the end, signals from the widgets being filled must neither write into Work nor
    // refill the port list.
    Loading = true;
    PortChangedFlag = false;
    PageControl1->setCurrentIndex(0);
    LastPage = 0;
    Help = 13;
    // Starts at 1 because the first page stays open in every state.
    for (int I = 1; I < PageControl1->count(); ++I)
        PageControl1->setTabEnabled(I, State == monitor::TMonitorState::Stopped);

    // Narrower than the test for the tabs: in a state that is neither stopped, running nor paused
    // the other tabs are disabled, yet port and adapter can still be chosen.
    const bool Watching =
        State == monitor::TMonitorState::Running || State == monitor::TMonitorState::Paused;
    PNumCombo->setEnabled(!Watching);
    PTypeCombo->setEnabled(!Watching);
    SetPortTypeItem(F.PortType);
    // Called directly because the adapter combo's handler is quiet while Loading.
    FillPortList(F.PortType);

    IntervalTEdit->setValue(F.IntervalT);
    TConvEdit->setValue(F.TConvert);
    OverDriveChk->setChecked(F.OverDrive);
    HRChk->setChecked(F.HighRes);
    StartupWinChk->setChecked(F.StartupWin);
    StartupStartChk->setChecked(F.StartupStart);
    StartupMinChk->setChecked(F.StartupMin);
    // A stored number without a matching item leaves no button chosen; FormClose then sees -1 and
    // keeps the stored number.
    TempFormatGroup->SetItemIndex(F.TempFormat);

    SaveLogChk->setChecked(F.SaveLog);
    MaxSizeChk1->setChecked(F.MaxSizeChk1);
    MaxSizeEdit->setValue(F.MaxSize1);
    ArchiveChk->setChecked(F.Archive);
    AlwaysRb->setChecked(F.AlwaysRb);
    // Both buttons have to be set. Unchecking the checked one of an exclusive pair has no effect
    // in Qt, so switching from "always" to "on change" really happens when ChangeRb is checked
    // here.
    ChangeRb->setChecked(!F.AlwaysRb);
    NewNameGroup->SetItemIndex(F.NewNameGroup);

    ErrorSndEdit->setText(Q(F.ErrorSound));
    AlarmHSndEdit->setText(Q(F.AlarmHSound));
    AlarmLSndEdit->setText(Q(F.AlarmLSound));
    SndEnabled->setChecked(F.SoundEnabled);
    SndLoop->setChecked(F.Loop);
    SndSpeaker->setChecked(F.Speaker);
    SndTakt->setChecked(F.Takt);

    MqttEnabledChk->setChecked(F.MqttEnabled);
    MqttHostEdit->setText(Q(F.MqttHost));
    MqttPortEdit->setValue(F.MqttPort);
    MqttTLSChk->setChecked(F.MqttTLS);
    MqttCAFileEdit->setText(Q(F.MqttCAFile));
    MqttUserEdit->setText(Q(F.MqttUser));
    MqttPasswordFileEdit->setText(Q(F.MqttPasswordFile));
    MqttClientIdEdit->setText(Q(F.MqttClientId));
    MqttTopicPrefixEdit->setText(Q(F.MqttTopicPrefix));
    MqttQoSCombo->setCurrentIndex(F.MqttQoS);
    MqttRetainChk->setChecked(F.MqttRetain);
    MqttDiscoveryChk->setChecked(F.MqttDiscovery);
    MqttSwitchCommandsChk->setChecked(F.MqttSwitchCommands);
    MqttMonitorCommandsChk->setChecked(F.MqttMonitorCommands);
    MetricsEnabledChk->setChecked(F.MetricsEnabled);
    MetricsListenEdit->setText(Q(F.MetricsListen));

    // Both copies start out equal, so a field counts as edited only if Work differs from Shown at
    // the end.
    Work = Shown = F;
    VertGridChk->setChecked(Work.BottomAxisGrid);
    HorGridChk->setChecked(Work.LeftAxisGrid);
    LegendChk->setChecked(Work.LegendVisible);
    AutoChk->setChecked(Work.LeftAxisAuto);
    MaxLeft->setValue(Work.LeftAxisMax);
    MinLeft->setValue(Work.LeftAxisMin);
    // Needed even though the toggled handler does the same, since that handler does not run when
    // AutoChk already had this value.
    MaxLeft->setEnabled(!Work.LeftAxisAuto);
    MinLeft->setEnabled(!Work.LeftAxisAuto);
    Ticks->setValue(Work.BottomAxisTicks);
    MinorTicks->setValue(Work.BottomAxisMinor);

    // While the chart shows lines (running or paused) the chosen sensors stay as they are: the
    // chart page cannot be opened then, and its lines belong to the running chart.
    ChartListFilled = !Watching;
    // When this is skipped the lists may still hold sensors of an earlier showing; ChartListFilled
    // being false keeps FormClose from writing them.
    if (ChartListFilled) {
        ChartList->Clear();
        if (Setup.Sensors)
            for (devices::TSensorInfo* Sensor : Setup.Sensors()) {
                // Left holds sensors kept off the chart, right those that belong on it but have no
                // line yet. A sensor with any other index appears in neither list, so closing the
                // dialog leaves its index alone.
                if (SeriesIndexOf(Sensor) == devices::seriesOffChart)
                    ChartList->AddLeft(Q(Sensor->Name), Sensor);
                else if (SeriesIndexOf(Sensor) == devices::seriesNone)
                    ChartList->AddRight(Q(Sensor->Name), Sensor);
            }
    }
    Loading = false;
}

void TOptionsDialog::SetPortTypeItem(int PortType) {
    const int Item = ItemOfPortType(PortType);
    // An unknown type leaves the list as it was.
    if (Item >= 0)
        PTypeCombo->setCurrentIndex(Item);
}

// Fills the port combo for an adapter type. Position N - 1 stands for port N, and FormClose relies
// on this when it adds 1 to the position.
void TOptionsDialog::FillPortList(int PortType) {
    const TPortList List = PortListOf(PortType);
    const bool Was = Loading;
    Loading = true;
    PNumCombo->clear();
    for (int N = 1; N <= List.Count; ++N) {
        PNumCombo->addItem(QString::fromLatin1(List.Prefix) + QString::number(N));
        // The target, when there is one, appears as the tooltip of its item; an empty answer
        // leaves the item without a tooltip.
        if (Setup.PortTarget) {
            const std::string Target = Setup.PortTarget(PortType, N);
            if (!Target.empty())
                PNumCombo->setItemData(N - 1, Q(Target), Qt::ToolTipRole);
        }
    }
    // The selection goes back to the saved port number, not to the one last picked in the combo.
    // Saved port 3 selects COM3 at position 2, but with the two LPT ports position 2 does not
    // exist and nothing is selected.
    const int Index = Setup.Settings->PortNum - 1;
    PNumCombo->setCurrentIndex(Index >= 0 && Index < List.Count ? Index : -1);
    // FormShow calls this in the middle of its own loading and goes on setting widgets, so the
    // flag must return to its former value and not to false.
    Loading = Was;
}

void TOptionsDialog::PTypeComboChange() {
    // Items 0 and 1 are the serial adapters. For either of them the list is built, and PortTarget
    // asked, with ptDS9097E; items 2 to 4 use their own port type.
    const int Item = PTypeCombo->currentIndex();
    if (Item < 0)
        return;
    // Both serial adapters offer the same COM ports.
    FillPortList(Item <= 1 ? devices::ptDS9097E : PortTypeOfItem[static_cast<size_t>(Item)]);
}

// ---------------------------------------------------------------------------------------------
// Pages

bool TOptionsDialog::PageControl1Changing() const {
    // Asks for the state anew on each call, as it may have changed since the dialog was shown.
    // Besides the tab handler, accept uses this to decide whether the other pages take part in its
    // checks.
    return !Setup.State || Setup.State() == monitor::TMonitorState::Stopped;
}

void TOptionsDialog::PageControl1Change() {
    // Pages 0 to 4 give help sections 13 to 17. The MQTT page is at position 5 and would give 18,
    // so it is picked out by its widget and gets its own number.
    Help = PageControl1->currentWidget() == MqttSheet ? MqttHelpContext
                                                      : 13 + PageControl1->currentIndex();
    // The colour boxes are not filled in FormShow; they are set from Work each time this page is
    // opened.
    if (PageControl1->currentWidget() == ColorSheet)
        ColorSheetShow();
}

// ---------------------------------------------------------------------------------------------
// Chart list

bool TOptionsDialog::ChartListMoveQuery(int Count, bool ToRight) {
    // Taking sensors off the chart cannot exceed the limit, so it is always allowed.
    if (!ToRight)
        return true;
    // At most 15 sensors fit on the right. With 14 there, moving one gives 15 and passes; moving
    // two gives 16 and the whole move is refused, not just the extra sensor.
    if (Count + ChartList->Right()->count() < 16)
        return true;
    Warning(Mes(lang::TMes::ChartSensorLimit));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Sounds

void TOptionsDialog::BrowseClick(QLineEdit* Edit) {
    const QString File = Setup.BrowseSound(Edit->text());
    if (!File.isEmpty())
        ErrorSndEditAfterDialog(Edit, File);
}

// Puts the chosen file into the edit and plays it at once, so the user hears the choice. Despite
// its name it serves all three sound edits.
void TOptionsDialog::ErrorSndEditAfterDialog(QLineEdit* Edit, const QString& File) {
    Edit->setText(File);
    PlayClick(Edit);
}

// Stops first, so a new preview replaces the running one; with an empty edit the click only stops
// it. The path is taken from the edit as it stands, saved or not.
void TOptionsDialog::PlayClick(QLineEdit* Edit) {
    Setup.Sound->Stop();
    if (!Edit->text().isEmpty())
        Setup.Sound->Play(S(Edit->text()), SndLoop->isChecked());
}

void TOptionsDialog::StopSoundClick() {
    Setup.Sound->Stop();
}

// ---------------------------------------------------------------------------------------------
// Colours

uint32_t* TOptionsDialog::ColorField(int GroupIndex, int Item) {
    using C = config::TSettings;
    // Rows are the groups and columns the selector positions: group 1, item 2 is TableFixColor.
    // The entries are members of the settings type and not addresses, so they are applied to the
    // present Work; null marks a position without a colour.
    static constexpr std::array<std::array<uint32_t C::*, 4>, 3> Fields{{
        {&C::ChartBGColor, &C::ChartFontColor, &C::ChartGridColor, nullptr},
        {&C::TableBGColor, &C::TableFontColor, &C::TableFixColor, &C::TableFixFontColor},
        {&C::StatusBGColor, &C::StatusFontColor, &C::StatusProgress, nullptr},
    }};
    // Covers a selector without a selection (-1) and the blank fifth entry of the table list (4).
    if (GroupIndex < 0 || GroupIndex > 2 || Item < 0 || Item > 3)
        return nullptr;
    uint32_t C::*Field = Fields[static_cast<size_t>(GroupIndex)][static_cast<size_t>(Item)];
    return Field ? &(Work.*Field) : nullptr;
}

// Starts the page with the first item of every group selected. The selectors are set quietly and
// the boxes filled afterwards in one loop, because a selector already at 0 would emit no signal
// and its box would keep an old colour.
void TOptionsDialog::ColorSheetShow() {
    const bool Was = Loading;
    Loading = true;
    for (QComboBox* Selector : {ChartColor, TableColor, StatusColor})
        Selector->setCurrentIndex(0);
    Loading = Was;
    for (int G = 0; G < 3; ++G)
        ShowColor(G);
}

// Shows the colour Work holds for the selected item. GroupIndex must be 0 to 2: it indexes the
// arrays here before ColorField tests it.
void TOptionsDialog::ShowColor(int GroupIndex) {
    const std::array<QComboBox*, 3> Selectors{ChartColor, TableColor, StatusColor};
    const std::array<TColorBox*, 3> Boxes{ColorBox1, ColorBox2, ColorBox3};
    if (uint32_t* Field =
            ColorField(GroupIndex, Selectors[static_cast<size_t>(GroupIndex)]->currentIndex()))
        Boxes[static_cast<size_t>(GroupIndex)]->SetSelected(*Field);
}

// Writes a chosen colour into the field the group's selector points at. It goes only into Work, so
// Cancel leaves the settings untouched.
void TOptionsDialog::StoreColor(int GroupIndex, uint32_t Value) {
    const std::array<QComboBox*, 3> Selectors{ChartColor, TableColor, StatusColor};
    uint32_t* Field =
        ColorField(GroupIndex, Selectors[static_cast<size_t>(GroupIndex)]->currentIndex());
    if (!Field)
        return;
    *Field = Value;
    // Reads the colour back from Work, so the box shows the stored value.
    ShowColor(GroupIndex);
}

// ---------------------------------------------------------------------------------------------
// Bounds

QString TOptionsDialog::Mes(lang::TMes Id) const {
    return Q(Setup.Message(Id));
}

QString TOptionsDialog::Text(std::string_view Key) const {
    return Q(Setup.Text(Key));
}

// Every warning of the dialog passes here on its way to Setup.Warn, so line breaks are converted
// in one place.
void TOptionsDialog::Warning(const QString& Text) {
    // Messages break their lines the way the settings files do.
    QString Shown = Text;
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Setup.Warn(Shown);
}

// The arguments are the typed text, the minimum and the maximum, in this order; a translated
// message has to use them in the same order.
void TOptionsDialog::TConvEditBoundsError(const QString& Text) {
    Warning(Q(lang::FormatMessage(S(Mes(lang::TMes::ConversionTimeRange)),
                                  {S(Text), static_cast<long long>(TConvEdit->MinValue()),
                                   static_cast<long long>(TConvEdit->MaxValue())})));
}

// Same arguments as for the conversion time, but the limits are passed without a cast to an
// integer because the interval may have a fraction.
void TOptionsDialog::IntervalTEditBoundsError(const QString& Text) {
    Warning(
        Q(lang::FormatMessage(S(Mes(lang::TMes::IntervalRange)),
                              {S(Text), IntervalTEdit->MinValue(), IntervalTEdit->MaxValue()})));
}

// This message names only the lower limit, so the typed text is not used and the upper limit is
// not mentioned.
void TOptionsDialog::MaxSizeEditBoundsError(const QString&) {
    Warning(Q(lang::FormatMessage(S(Mes(lang::TMes::LogSizeMinimum)),
                                  {static_cast<long long>(MaxSizeEdit->MinValue())})));
}

// The parameter is not called Text as in the other handlers, because that would hide the method
// Text, which is needed here.
void TOptionsDialog::MqttPortEditBoundsError(const QString& Typed) {
    Warning(Q(lang::FormatMessage(S(Text("MqttPortError")),
                                  {S(Typed), static_cast<long long>(MqttPortEdit->MinValue()),
                                   static_cast<long long>(MqttPortEdit->MaxValue())})));
}

// ---------------------------------------------------------------------------------------------
// Closing

void TOptionsDialog::accept() {
    // OK never takes a value out of bounds: the edit says so and keeps the focus. An edit on a
    // page that cannot be opened now was not edited and keeps its value.
    const bool AllPages = PageControl1Changing();
    // Checks run one after the other and stop at the first failure, so the user gets one message
    // at a time and the dialog stays open.
    if (!IntervalTEdit->CheckBounds() || !TConvEdit->CheckBounds())
        return;
    // InBounds tests silently first. The page is brought to the front before CheckBounds reports
    // the error, so the edit is visible when it asks for the correction.
    if (AllPages && !MaxSizeEdit->InBounds()) {
        PageControl1->setCurrentWidget(LogSheet);
        MaxSizeEdit->CheckBounds();
        return;
    }
    if (AllPages && !MqttPortEdit->InBounds()) {
        PageControl1->setCurrentWidget(MqttSheet);
        MqttPortEdit->CheckBounds();
        return;
    }
    std::vector<std::pair<std::string, int>> Addresses;
    // The text is refused if it cannot be parsed or if one of its entries has port 0, and this
    // holds even while the metrics check box is off. Addresses serves only this check; FormClose
    // stores the text itself.
    if (AllPages && (!config::ParseListenList(S(MetricsListenEdit->text()), Addresses) ||
                     std::any_of(Addresses.begin(), Addresses.end(),
                                 [](const auto& A) { return A.second == 0; }))) {
        PageControl1->setCurrentWidget(MqttSheet);
        Warning(
            Q(lang::FormatMessage(S(Text("MetricsListenError")), {S(MetricsListenEdit->text())})));
        MetricsListenEdit->setFocus();
        return;
    }
    // Continues in done with Accepted, where FormClose collects the values; nothing has been
    // written to Work by the checks above.
    QDialog::accept();
}

namespace {

// Calls Visit with every settings field the dialog shows.
template <typename TVisit> void ForEachShownKey(TVisit&& Visit) {
    using C = config::TSettings;
    // Visit receives pointers to members of different types, so it has to be generic. Edit sees
    // only the fields listed here: a new option must be added to this list as well as to FormShow
    // and FormClose, or its change never reaches the settings.
    Visit(&C::PortNum), Visit(&C::PortType), Visit(&C::IntervalT), Visit(&C::TempFormat);
    Visit(&C::OverDrive), Visit(&C::HighRes), Visit(&C::TConvert);
    Visit(&C::SaveLog), Visit(&C::MaxSizeChk1), Visit(&C::AlwaysRb), Visit(&C::Archive);
    Visit(&C::MaxSize1), Visit(&C::NewNameGroup);
    Visit(&C::ErrorSound), Visit(&C::AlarmHSound), Visit(&C::AlarmLSound), Visit(&C::Loop);
    Visit(&C::SoundEnabled), Visit(&C::Speaker), Visit(&C::Takt);
    Visit(&C::LeftAxisGrid), Visit(&C::BottomAxisGrid), Visit(&C::LeftAxisAuto);
    Visit(&C::LegendVisible), Visit(&C::LeftAxisMax), Visit(&C::LeftAxisMin);
    Visit(&C::BottomAxisTicks), Visit(&C::BottomAxisMinor);
    Visit(&C::ChartBGColor), Visit(&C::ChartFontColor), Visit(&C::ChartGridColor);
    Visit(&C::TableBGColor), Visit(&C::TableFixColor), Visit(&C::TableFontColor);
    Visit(&C::TableFixFontColor), Visit(&C::StatusBGColor), Visit(&C::StatusFontColor);
    Visit(&C::StatusProgress);
    Visit(&C::StartupWin), Visit(&C::StartupStart), Visit(&C::StartupMin);
    Visit(&C::MqttEnabled), Visit(&C::MqttHost), Visit(&C::MqttPort), Visit(&C::MqttTLS);
    Visit(&C::MqttCAFile), Visit(&C::MqttUser), Visit(&C::MqttPasswordFile);
    Visit(&C::MqttClientId), Visit(&C::MqttTopicPrefix), Visit(&C::MqttQoS);
    Visit(&C::MqttRetain), Visit(&C::MqttDiscovery), Visit(&C::MqttSwitchCommands);
    Visit(&C::MqttMonitorCommands), Visit(&C::MetricsEnabled), Visit(&C::MetricsListen);
}

} // namespace

// The returned function owns copies of both states and can be run after the dialog is gone. Call
// this after closing with OK: before that most pages are not yet in Work, and after Cancel Work
// still holds chart and colour edits that were meant to be dropped.
std::function<void(config::TSettings&)> TOptionsDialog::Edit() const {
    return [Shown = Shown, Work = Work](config::TSettings& To) {
        ForEachShownKey([&](auto Field) {
            // Unchanged fields are skipped, so a value altered elsewhere meanwhile survives. If
            // the interval was shown as 10 and is now 30, 30 is written; an untouched TempFormat
            // keeps whatever To holds.
            if (Work.*Field != Shown.*Field)
                To.*Field = Work.*Field;
        });
    };
}

// OK, Cancel and closing the window all arrive here. FormClose must come first, because the base
// class then emits the closing signals, and whoever reacts to them by calling Edit needs Work to
// be complete.
void TOptionsDialog::done(int Result) {
    FormClose(Result);
    QDialog::done(Result);
}

void TOptionsDialog::FormClose(int Result) {
    // Comes before the test of Result, so the preview ends on Cancel too.
    Setup.Sound->Stop();
    if (Result != QDialog::Accepted)
        return;
    // Chart settings and colours are already in the copy.
    config::TSettings& F = Work;

    // Without a selected adapter the type falls back to ptDS9097E.
    const int Item = PTypeCombo->currentIndex();
    const int PortType = Item >= 0 ? PortTypeOfItem[static_cast<size_t>(Item)] : devices::ptDS9097E;
    // Turns the position back into a port number: position 0 is port 1, and no selection gives 0.
    const int PortNum = PNumCombo->currentIndex() + 1;
    // Work still holds the port as it was shown, so the flag is raised only for a real change.
    // FormShow clears it, so it speaks for the latest showing alone.
    if (PortType != F.PortType || PortNum != F.PortNum) {
        F.PortType = PortType;
        F.PortNum = PortNum;
        PortChangedFlag = true;
    }

    F.IntervalT = IntervalTEdit->value();
    F.OverDrive = OverDriveChk->isChecked();
    F.HighRes = HRChk->isChecked();
    // With no button chosen the old value stays, so -1 is never stored; the same holds for
    // NewNameGroup below.
    if (TempFormatGroup->ItemIndex() >= 0)
        F.TempFormat = TempFormatGroup->ItemIndex();
    F.TConvert = TConvEdit->value();
    // Only this button is stored, as ChangeRb is its opposite.
    F.AlwaysRb = AlwaysRb->isChecked();
    F.Archive = ArchiveChk->isChecked();
    F.SaveLog = SaveLogChk->isChecked();
    F.MaxSizeChk1 = MaxSizeChk1->isChecked();
    F.MaxSize1 = MaxSizeEdit->value();
    if (NewNameGroup->ItemIndex() >= 0)
        F.NewNameGroup = NewNameGroup->ItemIndex();
    F.StartupWin = StartupWinChk->isChecked();
    F.StartupStart = StartupStartChk->isChecked();
    F.StartupMin = StartupMinChk->isChecked();
    F.ErrorSound = S(ErrorSndEdit->text());
    F.AlarmHSound = S(AlarmHSndEdit->text());
    F.AlarmLSound = S(AlarmLSndEdit->text());
    F.SoundEnabled = SndEnabled->isChecked();
    F.Loop = SndLoop->isChecked();
    F.Speaker = SndSpeaker->isChecked();
    F.Takt = SndTakt->isChecked();
    F.MqttEnabled = MqttEnabledChk->isChecked();
    // Stray blanks around the host, file paths, client id, topic prefix and listen address are
    // removed. The user name is stored exactly as typed.
    F.MqttHost = S(MqttHostEdit->text().trimmed());
    F.MqttPort = MqttPortEdit->value();
    F.MqttTLS = MqttTLSChk->isChecked();
    F.MqttCAFile = S(MqttCAFileEdit->text().trimmed());
    F.MqttUser = S(MqttUserEdit->text());
    F.MqttPasswordFile = S(MqttPasswordFileEdit->text().trimmed());
    F.MqttClientId = S(MqttClientIdEdit->text().trimmed());
    F.MqttTopicPrefix = S(MqttTopicPrefixEdit->text().trimmed());
    F.MqttQoS = MqttQoSCombo->currentIndex();
    F.MqttRetain = MqttRetainChk->isChecked();
    F.MqttDiscovery = MqttDiscoveryChk->isChecked();
    F.MqttSwitchCommands = MqttSwitchCommandsChk->isChecked();
    F.MqttMonitorCommands = MqttMonitorCommandsChk->isChecked();
    F.MetricsEnabled = MetricsEnabledChk->isChecked();
    F.MetricsListen = S(MetricsListenEdit->text().trimmed());

    // Asked again, since monitoring may have begun while the dialog was open.
    const monitor::TMonitorState State =
        Setup.State ? Setup.State() : monitor::TMonitorState::Stopped;
    // The general settings are already in Work at this point; this return skips only the sensors'
    // chart choice. A running or paused chart keeps its series indexes.
    if (!ChartListFilled || State == monitor::TMonitorState::Running ||
        State == monitor::TMonitorState::Paused || !Setup.Sensors)
        return;
    // Only sensors still in the list are written: the list may have changed meanwhile.
    const std::vector<devices::TSensorInfo*> Current = Setup.Sensors();
    // The list items hold plain addresses, and one may belong to a sensor that is gone. The set
    // allows comparing addresses without following them.
    const std::set<void*> Present(Current.begin(), Current.end());
    auto Write = [&Present](QListWidget* List, int Value) {
        for (int I = 0; I < List->count(); ++I) {
            void* Data = TDualList::DataOf(List->item(I));
            // Only an address found among the current sensors is cast and written through.
            if (Present.count(Data))
                SeriesIndexOf(static_cast<devices::TSensorInfo*>(Data)) = Value;
        }
    };
    // The reverse of the sorting in FormShow: left means off the chart, right means wanted but
    // without a line yet. This goes directly into the sensors' settings and is not part of what
    // Edit returns.
    Write(ChartList->Left(), devices::seriesOffChart);
    Write(ChartList->Right(), devices::seriesNone);
}

} // namespace vantrel::dialogs
