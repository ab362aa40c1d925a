#pragma once
// The sensor manager: a tree of the temperature sensors, switches and I/O ports, the network
// search, names, deletion, user ports, and a settings page for each kind of device. The list edits
// themselves (and their journal entries) are the device-list service's; the manager asks and shows.
// What the owner must redo afterwards (rebuild or refresh its table) it is told through callbacks.

#include "devices/BusHealth.h"
#include "devices/DeviceListService.h"
#include "dialogs/BoundedEdit.h"
#include "lang/LangFile.h"
#include "log/EventLog.h"
#include "platform/EventPump.h"
#include "platform/PortIo.h"

#include <QDialog>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel::dialogs {

// A round indicator lamp.
class TLed : public QWidget {
public:
    explicit TLed(QWidget* Parent = nullptr);
    QColor GetColor() const { return Color; }
    void SetColor(const QColor& Value);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor Color;
};

// Health counts as rows of a caption and a value, with a button that starts them again.
class THealthView : public QWidget {
public:
    // Rows of language keys (section "TManagerForm") in the order shown.
    THealthView(const std::vector<const char*>& Keys, QWidget* Parent = nullptr);
    void SetRow(const char* Key, const QString& Caption, const QString& Value);
    QString Value(const char* Key) const;
    QPushButton* ResetBtn;

private:
    std::map<std::string, std::pair<QLabel*, QLabel*>> Rows;
};

// What the manager works on, lent to it by the lists' owner for as long as the owner's loan
// lasts (Borrow() to GiveBack()).
struct TLentLists {
    devices::TDeviceListService& Lists;
    // Shows and sets the bits of a port's page.
    platform::TPortIo& Port;
    log::TEventLog& EventLog;
};

struct TSensorManagerSetup {
    platform::TEventPump* Pump = nullptr;
    const lang::TTranslator* Translator = nullptr;
    // Rebuild the whole sensor table (the sensor list changed).
    std::function<void()> CreateObjLst;
    // Refresh one sensor's table row (its name or limits changed).
    std::function<void(devices::TSensorInfo*)> TempLstChange;
    // Repaint the table's "Параметры" column.
    std::function<void()> RepaintParams;
    // Message boxes; unset members use the standard boxes.
    std::function<void(const QString& Text)> ShowError;
    std::function<void(const QString& Text)> ShowInfo;
    // Help for a context number; HelpBtn does nothing without it.
    std::function<void(int Context)> ShowHelp;
    // Runs bus work (a sensor's limits, a switch, a port's bits, a deletion that switches off)
    // where the bus lives and returns when it is done; unset: on the dialog's thread.
    std::function<void(const std::function<void()>& Work)> Bus;
    // Starts a search of the network and ends it early; the searcher reports through
    // SearchFound() and SearchEnded(). The dialog leaves the lists alone until the end.
    std::function<void()> StartSearch;
    std::function<void()> CancelSearch;
    // A copy of the bus health as the monitor keeps it, and a reset of all its counts; unset
    // (or a null copy): the health shows no counts and offers no reset.
    std::function<std::shared_ptr<const devices::TBusHealth>()> Health;
    std::function<void()> ResetHealth;
    // The thermometers on the bus that the list does not hold (Result: the search's result
    // code), and the replacement of the sensor at Index by New; both run where the bus lives.
    std::function<std::vector<devices::TRom>(int& Result)> UnlistedSensors;
    std::function<void(int Index, const devices::TRom& New)> Replace;
    // Questions; unset members use the standard boxes. Choose returns the index of the item
    // picked, -1 when cancelled.
    std::function<bool(const QString& Text)> Confirm;
    std::function<int(const QString& Prompt, const QStringList& Items)> Choose;
};

class TSensorManager : public QDialog {
    Q_OBJECT
public:
    explicit TSensorManager(TSensorManagerSetup Setup, QWidget* Parent = nullptr);
    ~TSensorManager() override;

    // The lists to work on until GiveBack(), which leaves no node, page or pointer of them
    // behind; without them the tree shows its groups only.
    void Borrow(TLentLists Lists);
    void GiveBack();
    bool HasLists() const { return Lent.has_value(); }

    // Built once at start: translates nothing yet, builds the tree without focusing it.
    void FormCreate();
    void FormShow();
    // A search under way met its Count-th device; a search ended with these counts.
    void SearchFound(int Count);
    void SearchEnded(const devices::TSearchCounts& Found);

    // ---- tree ----
    void RecreateTree(bool Focus);
    void ChangeState();
    void SensViewDblClick(QTreeWidgetItem* Node);
    bool SensViewEditing(QTreeWidgetItem* Node) const;
    // Editing of a node's label ended with Text; Text becomes what the node shows.
    void SensViewEdited(QTreeWidgetItem* Node, QString& Text);
    // The node of a record (null when it has none) and the record of a node.
    QTreeWidgetItem* NodeOf(const devices::TSensorInfo* Item) const;
    static devices::TSensorInfo* RecordOf(const QTreeWidgetItem* Node);
    // Selects the node of Item (or nothing) and runs ChangeState, as a click does.
    void SelectNode(const devices::TSensorInfo* Item);

    // ---- actions ----
    void SearchObjectExecute();
    void RenameObjectExecute();
    void DeleteObjectExecute();
    void ClearAllExecute();
    void AddPortExecute();
    // "Replace...": a sensor that no longer answers hands its place to a new one on the bus.
    void ReplaceObjectExecute();
    // Whether the sensor's last reading found nothing answering.
    static bool IsAbsent(const devices::TSensorInfo& Item);

    // ---- health ----
    // Fills the shown health (the sensor's tab or the bus page) from a fresh copy.
    void ReadHealth();
    void ResetHealthClick();

    // ---- device pages ----
    bool ReadSensor();
    void WriteSensor();
    // False when an edit was out of bounds and nothing was written.
    bool TempApplyClick(QObject* Sender);
    void RecreateCombo();
    void ChangeComboState(QComboBox* Sender);
    void MaxTEditBoundsError(const QString& Typed);
    void MinTEditBoundsError(const QString& Typed);
    void BitMaxBoundsError(TBoundedIntEdit* Edit, const QString& Typed);
    bool ReadSwitch();
    bool WriteSwitch();
    void ReadPort();
    // False when another port already has the typed address (nothing is stored then).
    bool WritePort();
    void BitsClick(int Bit);
    // False (and the focus back in the address) when another port has the typed address.
    bool AdrPortExitStart();
    void ApplyBtnClick();
    void OkBtnClick();
    void SetLimitBounds();

    int HelpContext() const { return Help; }
    devices::TSensorInfo* Current() const { return Record; }

    QAction *RenameObject, *DeleteObject, *ClearAll, *SearchObject, *AddPort, *ReplaceObject;
    QTreeWidget* SensView;
    // The node of the 1-Wire bus, whose page shows the bus's health.
    QTreeWidgetItem* BusNode;
    QStackedWidget* OptionSensor;
    QWidget *FirstPage, *TempPage, *SwPage, *PortPage;
    THealthView *SensorHealth, *BusPage;
    QPushButton *OkBtn, *ApplyBtn, *HelpBtn;
    // temperature page
    QTabWidget* PageControl1;
    QCheckBox *SensorOn, *LogOn, *SoundOn, *SignalOn;
    QLabel *SerialID, *THByte, *TLByte, *MaxLabel, *MinLabel;
    QPlainTextEdit* MemoSens;
    TBoundedIntEdit *MaxTEdit, *MinTEdit, *BitMax, *BitMin;
    QComboBox *ISMax, *ISMin;
    QLineEdit *TypeMax, *TypeMin;
    // switch page
    QLabel *SerialIDSw, *ErrLabel;
    QCheckBox* Switch;
    TLed* Led;
    // port page
    QLineEdit *AdrPort, *ValuePort;
    std::array<QCheckBox*, 8> Bits{};
    QLabel* PortDesc;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    QWidget* CreateTempPage();
    QWidget* CreateSwPage();
    QWidget* CreatePortPage();
    void CreateHealthViews();
    void OptionSensorChanging(QWidget* NewPage);
    void ShowPage(QWidget* Page);
    QString Unit() const;
    QTreeWidgetItem* AddNode(int Group, devices::TSensorInfo* Item, bool Editable);
    void EditedName(devices::TSensorInfo* Item, QString& Text);
    void WriteActuator(int Index, QComboBox* Combo, TBoundedIntEdit* Bit, bool High);
    void SelectActuator(QComboBox* Combo, int32_t& Action, devices::TSensorInfo* Actuator);
    void Journal(const std::string& Event, const std::string& Extra);
    std::string Mes(lang::TMes Id) const;
    // A text of this window's own from the language (key of the section "TManagerForm").
    std::string WindowText(const char* Key) const;
    // What a device is, in the interface language.
    std::string Description(const devices::TSensorInfo& Item) const;
    void Error(const QString& Text);
    void Info(const QString& Text);

    TSensorManagerSetup Setup;
    std::optional<TLentLists> Lent;
    // The lent lists; only while Borrow() holds them.
    devices::TDeviceListService& Lists() const { return Lent.value().Lists; }
    devices::TSensorList& TempLst() const { return Lists().Sensors(); }
    devices::TSwitchList& SwLst() const { return Lists().Switches(); }
    devices::TPortList& PortLst() const { return Lists().Ports(); }
    devices::TSensorInfo* Record = nullptr; // the device the shown page edits
    std::array<QTreeWidgetItem*, 3> Groups{};
    QProgressDialog* Progress = nullptr;
    // Runs bus work through Setup.Bus.
    void OnBus(const std::function<void()>& Work);
    int Help = 18;
    bool Destroying = false;
    bool InEdit = false;
    bool InBoundsError = false;
};

} // namespace vantrel::dialogs
