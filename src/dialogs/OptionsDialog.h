#pragma once
// The options dialog "Настройка": adapter and port, measurement timing and resolution,
// start-up, temperature scale, data log, chart and the sensors on it, alarm sounds, the
// colours of chart, table and status bar, and publishing over MQTT and the metrics endpoint.
//
// It edits a copy of the owner's settings, made when the dialog is shown; closed with OK, it hands
// back the keys the user changed (Edit) and the owner applies them. Chart settings and colours
// change the copy at once, the other controls on OK. Which sensors are on the chart is their
// SeriesIndex: -2 not on the chart, -1 on it with its line still to be made.

#include "config/Settings.h"
#include "devices/DeviceRecord.h"
#include "dialogs/BoundedEdit.h"
#include "lang/Messages.h"
#include "monitor/MonitorState.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace vantrel::dialogs {

class TColorBox;
class TDualList;
class TRadioGroup;

// Plays the sound page's files for a trial, in the background.
class TSoundPreview {
public:
    virtual ~TSoundPreview() = default;
    virtual void Play(const std::string& File, bool Loop) = 0;
    virtual void Stop() = 0;
};
// Plays wave files through the desktop's sound service.
std::unique_ptr<TSoundPreview> MakeWavePreview();

struct TOptionsSetup {
    const config::TSettings* Settings = nullptr; // the owner's settings, read when shown
    // The temperature sensors in list order.
    std::function<std::vector<devices::TSensorInfo*>()> Sensors;
    std::function<monitor::TMonitorState()> State;
    // The text of message MesN (translated); the built-in text when unset.
    std::function<std::string(lang::TMes Id)> Message;
    // A text of the dialog's own language section by key (translated); the built-in text when
    // unset.
    std::function<std::string(std::string_view Key)> Text;
    // What a port stands for on this machine ("/dev/ttyS0"), shown as a hint; may be unset.
    std::function<std::string(int PortType, int PortNum)> PortTarget;
    std::function<void(int HelpContext)> ShowHelp;
    // Where the browse dialog starts when a sound edit is empty (the program's "Sound" folder).
    std::string SoundFolder;
    // Questions and sounds the dialog would otherwise take to the desktop (tests answer them).
    std::function<void(const QString& Text)> Warn;
    std::function<QString(const QString& Current)> BrowseSound; // empty for cancel
    std::function<std::optional<uint32_t>(uint32_t Current)> PickColor;
    std::unique_ptr<TSoundPreview> Sound; // null: MakeWavePreview
};

class TOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsDialog(TOptionsSetup Setup, QWidget* Parent = nullptr);
    ~TOptionsDialog() override;

    // Set when the last OK changed the adapter type or the port number.
    bool PortChanged() const { return PortChangedFlag; }
    int HelpContext() const { return Help; }
    // The settings being edited; after OK, the settings to apply.
    const config::TSettings& WorkingCopy() const { return Work; }
    // After OK: the edit that writes the keys this dialog shows and the user changed, and leaves
    // every other key, and one changed elsewhere while the dialog was open, as it is.
    std::function<void(config::TSettings&)> Edit() const;

    // Handlers.
    void FormShow();
    void FormClose(int Result);
    void PTypeComboChange();
    bool PageControl1Changing() const;
    void PageControl1Change();
    bool ChartListMoveQuery(int Count, bool ToRight);
    void ErrorSndEditAfterDialog(QLineEdit* Edit, const QString& File);
    void PlayClick(QLineEdit* Edit);
    void StopSoundClick();
    void ColorSheetShow();
    void TConvEditBoundsError(const QString& Text);
    void IntervalTEditBoundsError(const QString& Text);
    void MaxSizeEditBoundsError(const QString& Text);
    void MqttPortEditBoundsError(const QString& Text);

    // The port list for a stored port type, with the entry PortNum - 1 selected.
    void FillPortList(int PortType);

    QTabWidget* PageControl1;
    QWidget *MainSheet, *LogSheet, *ChartSheet, *SoundSheet, *ColorSheet, *MqttSheet;
    // Основные
    QComboBox *PNumCombo, *PTypeCombo;
    TBoundedFloatEdit* IntervalTEdit;
    TBoundedIntEdit* TConvEdit;
    QCheckBox *OverDriveChk, *HRChk, *StartupWinChk, *StartupStartChk, *StartupMinChk;
    TRadioGroup* TempFormatGroup;
    // Лог
    QCheckBox *SaveLogChk, *MaxSizeChk1, *ArchiveChk;
    TBoundedIntEdit* MaxSizeEdit;
    QRadioButton *AlwaysRb, *ChangeRb;
    TRadioGroup* NewNameGroup;
    // График
    QCheckBox *VertGridChk, *HorGridChk, *LegendChk, *AutoChk;
    QDoubleSpinBox *MaxLeft, *MinLeft;
    QSpinBox *Ticks, *MinorTicks;
    TDualList* ChartList;
    // Звуки
    QCheckBox *SndEnabled, *SndLoop, *SndSpeaker, *SndTakt;
    QLineEdit *ErrorSndEdit, *AlarmHSndEdit, *AlarmLSndEdit;
    QToolButton *ErrorSndBrowse, *AlarmHSndBrowse, *AlarmLSndBrowse;
    QToolButton *ErrorSndPlay, *AlarmHSndPlay, *AlarmLSndPlay, *ErrorSndStop, *AlarmHSndStop,
        *AlarmLSndStop;
    // Цвет
    QComboBox *ChartColor, *TableColor, *StatusColor;
    TColorBox *ColorBox1, *ColorBox2, *ColorBox3;
    // MQTT
    QCheckBox *MqttEnabledChk, *MqttTLSChk, *MqttRetainChk, *MqttDiscoveryChk;
    QCheckBox *MqttSwitchCommandsChk, *MqttMonitorCommandsChk, *MetricsEnabledChk;
    QLineEdit *MqttHostEdit, *MqttCAFileEdit, *MqttUserEdit, *MqttPasswordFileEdit;
    QLineEdit *MqttClientIdEdit, *MqttTopicPrefixEdit, *MetricsListenEdit;
    TBoundedIntEdit* MqttPortEdit;
    QComboBox* MqttQoSCombo;
    // Buttons
    QPushButton *OkBtn, *CancelBtn, *HelpBtn;

public slots:
    void accept() override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* E) override;

private:
    QWidget* CreateMainSheet();
    QWidget* CreateLogSheet();
    QWidget* CreateChartSheet();
    QWidget* CreateSoundSheet();
    QWidget* CreateColorSheet();
    QWidget* CreateMqttSheet();
    QString Mes(lang::TMes Id) const;
    QString Text(std::string_view Key) const;
    void Warning(const QString& Text);
    void BrowseClick(QLineEdit* Edit);
    // The working-copy field a colour selector's item edits; null for the empty items.
    uint32_t* ColorField(int Group, int Item);
    void ShowColor(int Group);
    void StoreColor(int Group, uint32_t Value);
    void SetPortTypeItem(int PortType);

    TOptionsSetup Setup;
    config::TSettings Work;
    config::TSettings Shown; // the owner's settings when the dialog was shown
    bool PortChangedFlag = false;
    bool ChartListFilled = false;
    bool Loading = false;
    int Help = 13;
    int LastPage = 0;
};

} // namespace vantrel::dialogs
