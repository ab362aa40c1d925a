/*
 * Runs a dialog that shows the devices of borrowed lists as a tree, with a settings page for the
 * selected node, and lets the user rename, delete, clear, search for and add devices. Borrow() and
 * GiveBack() decide whether there are lists to show, and RecreateTree() builds nodes that carry
 * raw pointers to the records. A selection leads to ChangeState(), which sets the current record,
 * the allowed actions, the page and the help number. Because the nodes point into the lists, a
 * change that removes records must be followed by removing their nodes, while InEdit holds back
 * selection handling in between. The outside world is reached through the callbacks in Setup.
 */
#include "dialogs/SensorManager.h"

#include "devices/ListFile.h"
#include "dialogs/DialogSupport.h"
#include "lang/Catalogue.h"
#include "lang/Format.h"
#include "log/DateFormat.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace vantrel::dialogs {

using devices::TSensorInfo;

namespace {

// Holds the address of a device's record as an integer. The group nodes and the bus node leave it
// unset, and that is how they are told from devices.
constexpr int RecordRole = Qt::UserRole + 1;

// Ends label editing the way the tree expects: the delegate hands the typed text to the manager,
// which decides what the node shows.
class TNodeDelegate : public QStyledItemDelegate {
public:
    TNodeDelegate(TSensorManager* Form) : QStyledItemDelegate(Form), Form(Form) {}
    // Opens the label editor and limits its length. Changing the page here also covers edits that
    // the tree starts by itself, without RenameObjectExecute(); the closeEditor handler brings the
    // right page back through ChangeState().
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        // While a label is edited the settings area shows nothing of the device.
        Form->OptionSensor->setCurrentWidget(Form->FirstPage);
        QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
            Edit->setMaxLength(static_cast<int>(devices::ListNameMax)); // what the list files hold
        return Editor;
    }
    // Nothing is written to the model here. SensViewEdited() checks the name against the lists and
    // sets the node's text itself, so a refused name does not stay in the tree.
    void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex&) const override {
        auto* Edit = qobject_cast<QLineEdit*>(Editor);
        QTreeWidgetItem* Node = Form->SensView->currentItem();
        if (!Edit || !Node)
            return;
        QString Text = Edit->text();
        Form->SensViewEdited(Node, Text);
    }

private:
    TSensorManager* Form;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TLed::TLed(QWidget* Parent) : QWidget(Parent), Color(Qt::gray) {
    setFixedSize(18, 18);
}

// update() just schedules a repaint, so several changes in a row may end in one drawing.
void TLed::SetColor(const QColor& Value) {
    Color = Value;
    update();
}

void TLed::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    // The centre lies up and to the left of the middle, so the light end of the gradient looks
    // like a reflection. At 18 pixels it sits at 6.3 with a radius of 10.8.
    QRadialGradient G(QPointF(width() * 0.35, height() * 0.35), width() * 0.6);
    G.setColorAt(0, Color.lighter(170));
    G.setColorAt(1, Color);
    P.setBrush(G);
    P.setPen(QPen(Color.darker(160), 1));
    // The inset leaves room for the pen: at 18 pixels the circle spans 1.5 to 16.5, and its
    // outline reaches from 1 to 17, inside the widget.
    P.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

// ---------------------------------------------------------------------------------------------
// Construction

TSensorManager::TSensorManager(TSensorManagerSetup S_, QWidget* Parent)
    : QDialog(Parent), Setup(std::move(S_)) {
    setObjectName(QStringLiteral("ManagerForm"));
    setWindowTitle(QStringLiteral("Менеджер датчиков"));
    setModal(true);
    setWindowFlags(DialogFrame);
    // These four callbacks get message boxes when the caller leaves them out, so the code below
    // may call them without a test. The other callbacks stay empty and have to be tested before
    // use.
    if (!Setup.ShowError)
        Setup.ShowError = [this](const QString& Text) {
            QMessageBox::critical(this, windowTitle(), Text, QMessageBox::Ok);
        };
    if (!Setup.ShowInfo)
        Setup.ShowInfo = [this](const QString& Text) {
            QMessageBox::information(this, windowTitle(), Text, QMessageBox::Ok);
        };
    if (!Setup.Confirm)
        Setup.Confirm = [this](const QString& Text) {
            return QMessageBox::question(this, windowTitle(), Text) == QMessageBox::Yes;
        };
    if (!Setup.Choose)
        Setup.Choose = [this](const QString& Prompt, const QStringList& Items) {
            bool Ok = false;
            const QString Item =
                QInputDialog::getItem(this, windowTitle(), Prompt, Items, 0, false, &Ok);
            // Cancelling gives -1, which cannot be mistaken for a choice, as indexes start at 0.
            // If two items have the same text, the index of the first is returned.
            return Ok ? static_cast<int>(Items.indexOf(Item)) : -1;
        };
    // The controls must exist first, since FormCreate() fills the tree and switches the page.
    CreateControls();
    FormCreate();
}

TSensorManager::~TSensorManager() {
    // ChangeState() and OptionSensorChanging() return at once when this is set, so a late call
    // does not touch controls that are going away.
    Destroying = true;
    // The controls go after this object's own destructor: nothing they signal on the way out
    // (selection, focus, page) may reach it any more.
    for (QObject* Sender :
         {static_cast<QObject*>(SensView), static_cast<QObject*>(SensView->itemDelegate()),
          static_cast<QObject*>(OptionSensor)})
        disconnect(Sender, nullptr, this, nullptr);
}

void TSensorManager::CreateControls() {
    auto* Root = new QVBoxLayout(this);
    auto* Tools = new QToolBar(this);
    Tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes an action and adds it to the dialog itself, as its shortcut works while the focus is
    // in the widget it was added to or in a child of that widget. An empty key leaves the action
    // without a shortcut.
    auto Make = [this](const char* Name, const char* Caption, const char* Hint,
                       const QKeySequence& Key) {
        auto* A = new QAction(QString::fromUtf8(Caption), this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(QString::fromUtf8(Hint));
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(A);
        return A;
    };
    RenameObject = Make("RenameObject", "Переименовать ", "Переименовать", Qt::Key_F4);
    DeleteObject = Make("DeleteObject", "Удалить ", "Удалить", Qt::Key_F8);
    ClearAll = Make("ClearAll", "Очистить список", "Очистить все", Qt::CTRL | Qt::Key_F8);
    SearchObject = Make("SearchObject", "Поиск датчиков", "Поиск датчиков", Qt::Key_F3);
    AddPort = Make("AddPort", "Добавить порт", "Добавить порт", Qt::Key_F7);
    ReplaceObject =
        Make("ReplaceObject", "Заменить...", "Заменить отказавший датчик новым", QKeySequence());
    Tools->addAction(RenameObject);
    Tools->addAction(DeleteObject);
    Tools->addAction(ClearAll);
    ClearAll->setIconText(QStringLiteral("Очистить")); // the tool button's shorter caption
    Tools->addSeparator();
    Tools->addAction(SearchObject);
    Tools->addAction(AddPort);
    Tools->addAction(ReplaceObject);
    connect(RenameObject, &QAction::triggered, this, [this] { RenameObjectExecute(); });
    connect(DeleteObject, &QAction::triggered, this, [this] { DeleteObjectExecute(); });
    connect(ClearAll, &QAction::triggered, this, [this] { ClearAllExecute(); });
    connect(SearchObject, &QAction::triggered, this, [this] { SearchObjectExecute(); });
    connect(AddPort, &QAction::triggered, this, [this] { AddPortExecute(); });
    connect(ReplaceObject, &QAction::triggered, this, [this] { ReplaceObjectExecute(); });
    Root->addWidget(Tools);

    auto* Middle = new QHBoxLayout;
    auto* Left = new QVBoxLayout;
    Left->addWidget(Heading("DevicesLabel", "Датчики", this));
    SensView = new QTreeWidget(this);
    SensView->setObjectName(QStringLiteral("SensView"));
    SensView->setHeaderHidden(true);
    SensView->setColumnCount(1);
    // Editing starts with the platform's edit key or a click on a node already selected. It works
    // just for nodes that AddNode() marked editable; the groups and the bus node lack that flag.
    SensView->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    SensView->setItemDelegate(new TNodeDelegate(this));
    SensView->setMinimumWidth(200);
    // The index is the meaning of a group from here on: 0 temperatures, 1 switches, 2 ports.
    // RecreateTree() uses the same order for the captions and the nodes it adds.
    for (int G = 0; G < 3; ++G) {
        Groups[static_cast<size_t>(G)] = new QTreeWidgetItem(SensView);
        Groups[static_cast<size_t>(G)]->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // A top-level node with no record, like the groups, so ChangeState() has to recognise it by
    // its pointer.
    BusNode = new QTreeWidgetItem(SensView);
    BusNode->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // InEdit is set while nodes are added, renamed or deleted; a selection change at such a moment
    // could lead to a record that is already gone.
    connect(SensView, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!InEdit)
            ChangeState();
    });
    connect(SensView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* Node) { SensViewDblClick(Node); });
    // This signal comes after a cancelled edit too, when setModelData() is not called, so the page
    // hidden by createEditor() returns in both cases.
    connect(SensView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { ChangeState(); });
    Left->addWidget(SensView, 1);
    Middle->addLayout(Left, 2);

    auto* Right = new QVBoxLayout;
    Right->addWidget(Heading("SettingsLabel", "Настройки", this));
    OptionSensor = new QStackedWidget(this);
    OptionSensor->setObjectName(QStringLiteral("OptionSensor"));
    FirstPage = new QLabel(this);
    FirstPage->setObjectName(QStringLiteral("FirstPage"));
    {
        auto* Picture = static_cast<QLabel*>(FirstPage);
        Picture->setAlignment(Qt::AlignCenter);
        QPixmap Pix(96, 96);
        Pix.fill(Qt::transparent);
        QPainter P(&Pix);
        P.setRenderHint(QPainter::Antialiasing);
        // A thermometer: the tube and its bulb.
        P.setPen(QPen(QColor(90, 90, 90), 2));
        P.setBrush(QColor(240, 240, 240));
        P.drawRoundedRect(QRectF(40, 8, 16, 60), 8, 8);
        P.setBrush(QColor(200, 40, 40));
        P.drawEllipse(QRectF(32, 60, 32, 32));
        P.setPen(Qt::NoPen);
        P.drawRect(QRectF(44, 30, 8, 36));
        // The painter has to let go of the pixmap before the label takes it.
        P.end();
        Picture->setPixmap(Pix);
    }
    OptionSensor->addWidget(FirstPage);
    TempPage = CreateTempPage();
    SwPage = CreateSwPage();
    PortPage = CreatePortPage();
    OptionSensor->addWidget(TempPage);
    OptionSensor->addWidget(SwPage);
    OptionSensor->addWidget(PortPage);
    CreateHealthViews();
    // Tabbing from the tree into the settings starts on a sensor's first tab. Only the user's key
    // counts: a click lands on the control under the mouse, and Qt's own focus moves (a page that
    // held the focus being hidden) must never turn the tab under the user's hand.
    SensView->installEventFilter(this);
    Right->addWidget(OptionSensor, 1);
    Middle->addLayout(Right, 3);
    Root->addLayout(Middle, 1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    ApplyBtn = new QPushButton(QStringLiteral("Применить"), this);
    HelpBtn = new QPushButton(QStringLiteral("Помощь"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    // The buttons keep their room while the first page hides them: picking a node must not
    // change the window's size.
    for (QPushButton* B : {OkBtn, ApplyBtn, HelpBtn}) {
        QSizePolicy Policy = B->sizePolicy();
        Policy.setRetainSizeWhenHidden(true);
        B->setSizePolicy(Policy);
    }
    // Without this, OK or Help would become the default button on gaining the focus, and Enter
    // would press it instead of Apply.
    OkBtn->setAutoDefault(false);
    HelpBtn->setAutoDefault(false);
    ApplyBtn->setDefault(true);
    Buttons->addWidget(OkBtn);
    Buttons->addWidget(ApplyBtn);
    Buttons->addWidget(HelpBtn);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    // Help is read at the moment of the click, so the topic follows the last selection handled by
    // ChangeState().
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (Setup.ShowHelp)
            Setup.ShowHelp(Help);
    });
    Root->addLayout(Buttons);
    // Connected this late because the stack also signals when its first page is added, and the
    // handler needs the three buttons. The call below sets their starting state in place of that
    // missed signal.
    connect(OptionSensor, &QStackedWidget::currentChanged, this,
            [this](int Index) { OptionSensorChanging(OptionSensor->widget(Index)); });
    OptionSensorChanging(FirstPage);
    resize(563, 343);
}

bool TSensorManager::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SensView && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // The filter sees the key before the tree does, so the first tab is in front by the time
        // the focus moves. Shift+Tab goes backwards and is left out by the test for no modifiers.
        if (Key->key() == Qt::Key_Tab && Key->modifiers() == Qt::NoModifier &&
            OptionSensor->currentWidget() == TempPage)
            PageControl1->setCurrentIndex(0);
    }
    // By the time of FocusOut, Qt already reports the widget that gains the focus. The page test
    // leaves out a focus loss that comes when the port page has already been replaced.
    if (Watched == AdrPort && Event->type() == QEvent::FocusOut) {
        // Moving to the tree is leaving the port, not confirming its address.
        if (QApplication::focusWidget() != SensView && OptionSensor->currentWidget() == PortPage)
            AdrPortExitStart();
    }
    // The events are watched, not consumed: the base class decides, so the tree and the address
    // field still handle them.
    return QDialog::eventFilter(Watched, Event);
}

// The nodes take pointers to the records in these lists, so the lists must outlive the loan, up to
// GiveBack().
void TSensorManager::Borrow(TLentLists Lists) {
    Lent.emplace(Lists);
    RecreateTree(false);
}

void TSensorManager::GiveBack() {
    // The loan ends before the tree is rebuilt, so RecreateTree() removes the device nodes and
    // adds none. No pointer to a returned record is left in the tree.
    Lent.reset();
    RecreateTree(false);
}

void TSensorManager::FormCreate() {
    RecreateTree(false);
    if (Setup.RepaintParams)
        Setup.RepaintParams();
    Help = 18;
}

void TSensorManager::FormShow() {
    RecreateTree(true);
}

void TSensorManager::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Subtracting half the window from the middle of the free screen area centres it: 563 by 343
    // on a free area of 1920 by 1040 from the origin goes to 678, 348.
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormShow();
}

std::string TSensorManager::WindowText(const char* Key) const {
    const lang::TTranslator Builtin;
    // The built-in text goes along as the default for the key. With no translator in Setup, an
    // empty-constructed one stands in for the length of the call.
    return (Setup.Translator ? *Setup.Translator : Builtin)
        .Translate("TManagerForm", Key, lang::BuiltinText("TManagerForm", Key));
}

std::string TSensorManager::Description(const devices::TSensorInfo& Item) const {
    switch (Item.Family()) {
    case devices::famDS1820:
        return WindowText("DescDS1820");
    case devices::famDS18B20:
        return WindowText("DescDS18B20");
    case devices::famDS2405:
        return WindowText("DescDS2405");
    case devices::famPort:
        return WindowText(Item.Number <= 2 ? "DescParallelPort" : "DescUserPort");
    default: {
        // Room for two hexadecimal digits and the ending zero; the mask below keeps the number
        // within two digits. Family 5, for example, becomes "05".
        char Family[4];
        std::snprintf(Family, sizeof Family, "%02X", Item.Family() & 0xFF);
        return lang::FormatMessage(WindowText("DescUnknown"), {std::string(Family)});
    }
    }
}

std::string TSensorManager::Mes(lang::TMes Id) const {
    return Setup.Translator ? Setup.Translator->Message(Id) : lang::TTranslator().Message(Id);
}

void TSensorManager::Journal(const std::string& Event, const std::string& Extra) {
    // value() throws when no lists are lent, so an event may be journalled only between Borrow()
    // and GiveBack(). Without a pump the time passed on is 0.
    Lent.value().EventLog.Add(log::JournalDateText(Setup.Pump ? Setup.Pump->Now() : 0), Event,
                              Extra);
}

void TSensorManager::Error(const QString& Text) {
    Setup.ShowError(Text);
}

void TSensorManager::Info(const QString& Text) {
    Setup.ShowInfo(Text);
}

// ---------------------------------------------------------------------------------------------
// Tree

TSensorInfo* TSensorManager::RecordOf(const QTreeWidgetItem* Node) {
    // A node without a stored record yields an empty value, which converts to 0 and so to a null
    // pointer. Callers use that to tell devices from groups.
    return Node ? reinterpret_cast<TSensorInfo*>(Node->data(0, RecordRole).value<quintptr>())
                : nullptr;
}

QTreeWidgetItem* TSensorManager::NodeOf(const TSensorInfo* Item) const {
    // Compares addresses, not names, and looks through the device groups alone. A record that has
    // no node gives null.
    for (QTreeWidgetItem* G : Groups)
        for (int I = 0; I < G->childCount(); ++I)
            if (RecordOf(G->child(I)) == Item)
                return G->child(I);
    return nullptr;
}

void TSensorManager::SelectNode(const TSensorInfo* Item) {
    QTreeWidgetItem* Node = Item ? NodeOf(Item) : nullptr;
    SensView->setCurrentItem(Node);
    // In Qt the current item and the selection are separate, so taking away the first does not
    // surely clear the second.
    if (!Node)
        SensView->clearSelection();
    // Called directly because selecting a node that is already selected sends no signal, and its
    // page would then keep old values.
    ChangeState();
}

QTreeWidgetItem* TSensorManager::AddNode(int Group, TSensorInfo* Item, bool Editable) {
    auto* Node = new QTreeWidgetItem(Groups[static_cast<size_t>(Group)]);
    Node->setText(0, Q(Item->Name));
    // The node does not own the record. It must be deleted or rebuilt when the record goes, as
    // RecordOf() would otherwise return a dangling pointer.
    Node->setData(0, RecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(Item)));
    Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Editable)
        Flags |= Qt::ItemIsEditable;
    Node->setFlags(Flags);
    return Node;
}

bool TSensorManager::SensViewEditing(QTreeWidgetItem* Node) const {
    // Asks the lists anew instead of trusting the flag the node got when it was made.
    const TSensorInfo* Item = RecordOf(Node);
    return Item && Lists().IsEditable(*Item);
}

void TSensorManager::RecreateTree(bool Focus) {
    SensView->setUpdatesEnabled(false);
    // Set before the first node is deleted and cleared after the last is added, so the selection
    // handler does not run on a half-built tree.
    InEdit = true; // no selection handling while nodes come and go
    const char* Keys[3] = {"TempText", "SwitchText", "PortText"};
    const char* Defaults[3] = {"Температуры", "Эл.ключи", "Порты"};
    for (int G = 0; G < 3; ++G) {
        QTreeWidgetItem* Group = Groups[static_cast<size_t>(G)];
        // The groups themselves stay, so the pointers in Groups remain valid; just the device
        // nodes below them are replaced.
        qDeleteAll(Group->takeChildren());
        const std::string Text =
            Setup.Translator ? Setup.Translator->Translate("TManagerForm", Keys[G], Defaults[G])
                             : std::string(Defaults[G]);
        Group->setText(0, Q(Text));
        Group->setExpanded(true);
    }
    BusNode->setText(0, Q(WindowText("BusText")));
    // Lent is tested first in the condition, so with no loan the lists are not asked at all. A
    // port may be fixed, hence the question for each one, while sensors and switches can be edited
    // without exception.
    for (int I = 0; Lent && I < PortLst().Count(); ++I)
        AddNode(2, PortLst().Items(I), Lists().IsEditable(*PortLst().Items(I)));
    for (int I = 0; Lent && I < SwLst().Count(); ++I)
        AddNode(1, SwLst().Items(I), true);
    for (int I = 0; Lent && I < TempLst().Count(); ++I)
        AddNode(0, TempLst().Items(I), true);
    InEdit = false;
    SensView->setUpdatesEnabled(true);
    // The device nodes are new: nothing is selected and no page shows an old record.
    SensView->setCurrentItem(nullptr);
    SensView->clearSelection();
    // Done by hand because ChangeState() is called below only when the focus is wanted.
    Record = nullptr;
    ShowPage(FirstPage);
    if (Focus) {
        SensView->setFocus();
        ChangeState();
    }
}

void TSensorManager::SensViewDblClick(QTreeWidgetItem* Node) {
    if (!Node || RecordOf(Node) || Node->parent())
        return;
    const bool Expand = !Node->isExpanded();
    Node->setExpanded(Expand);
    for (int I = 0; I < Node->childCount(); ++I)
        Node->child(I)->setExpanded(Expand);
}

void TSensorManager::ShowPage(QWidget* Page) {
    OptionSensor->setCurrentWidget(Page);
}

void TSensorManager::OptionSensorChanging(QWidget* NewPage) {
    if (Destroying)
        return;
    // The bus's page only shows counts: there is nothing to apply.
    const bool Device = NewPage != FirstPage && NewPage != BusPage;
    // The first page shows none of the three buttons and the bus page shows Help alone. On the
    // switch page Apply is visible but disabled.
    OkBtn->setVisible(Device);
    ApplyBtn->setVisible(Device);
    HelpBtn->setVisible(NewPage != FirstPage);
    ApplyBtn->setEnabled(NewPage != SwPage);
}

void TSensorManager::ChangeState() {
    if (Destroying)
        return;
    // The selection decides everything that follows, so calling this again is harmless and serves
    // as a refresh after an edit, a deletion or a search.
    QTreeWidgetItem* Node = SensView->currentItem();
    // A current node that is not selected counts as no node, since the tree can have a current
    // item without highlighting it.
    if (Node && !Node->isSelected())
        Node = nullptr;
    ClearAll->setEnabled(true);
    RenameObject->setEnabled(Node != nullptr);
    DeleteObject->setEnabled(Node != nullptr);
    ReplaceObject->setEnabled(false);
    // Cleared before the branches, so a path that finds no device leaves no old record behind.
    Record = nullptr;
    if (!Node) {
        ShowPage(FirstPage);
        Help = 18;
        return;
    }
    // The bus node has no parent either, so it counts as a group here and can be neither renamed
    // nor deleted.
    const bool Group = Node->parent() == nullptr;
    RenameObject->setEnabled(!Group);
    DeleteObject->setEnabled(!Group);
    TSensorInfo* Item = RecordOf(Node);
    Help = 18;
    if (Item) {
        // Record is set before the page is filled, and the page is shown after that, so the user
        // does not see the values of the device selected before.
        Record = Item;
        const int Family = Item->Family();
        if (Family == devices::famDS2405) {
            ReadSwitch();
            ShowPage(SwPage);
            Help = 20;
        } else if (devices::IsSensor(*Item)) {
            RecreateCombo();
            ReadSensor();
            ReadHealth();
            // Replacing is offered for a sensor that is absent, and just when the caller supplied
            // both callbacks it takes.
            ReplaceObject->setEnabled(IsAbsent(*Item) && Setup.UnlistedSensors && Setup.Replace);
            ShowPage(TempPage);
            Help = 19;
        } else if (Family == devices::famPort) {
            ReadPort();
            ShowPage(PortPage);
            Help = 26;
        } else {
            // A family with no page of its own is treated as if no device were selected, though
            // its node can still be renamed or deleted.
            Record = nullptr;
            ShowPage(FirstPage);
        }
    } else if (Node == BusNode) {
        ReadHealth();
        ShowPage(BusPage);
    } else {
        ShowPage(FirstPage);
    }
    if (Setup.RepaintParams)
        Setup.RepaintParams();
}

// ---------------------------------------------------------------------------------------------
// Search

void TSensorManager::OnBus(const std::function<void()>& Work) {
    // Callers delete nodes or rebuild the tree straight afterwards, so Bus has to finish Work
    // before it returns. Without a Bus callback the work runs directly.
    if (Setup.Bus)
        Setup.Bus(Work);
    else
        Work();
}

void TSensorManager::SearchObjectExecute() {
    // Progress doubles as the mark of a running search: while it is set, a second start is
    // ignored.
    if (Progress || !Setup.StartSearch)
        return;
    // Equal limits of 0 make a busy indicator, as the length of the search is not known
    // beforehand.
    Progress =
        new QProgressDialog(Q(WindowText("SearchText")), Q(WindowText("SearchCancel")), 0, 0, this);
    Progress->setWindowTitle(windowTitle());
    // Modal: nothing in the manager may change the lists while they are searched.
    Progress->setWindowModality(Qt::WindowModal);
    Progress->setMinimumDuration(0);
    // The dialog must not close or reset by itself; SearchEnded() is what deletes it.
    Progress->setAutoClose(false);
    Progress->setAutoReset(false);
    // Cancelling is a request. The wait cursor and Progress stay in place until SearchEnded() is
    // called, so that call is needed after a cancelled search as well.
    connect(Progress, &QProgressDialog::canceled, this, [this] {
        if (Setup.CancelSearch)
            Setup.CancelSearch();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Comes last because SearchFound() and SearchEnded() ignore calls while Progress is null; a
    // search that reported at once would otherwise be lost.
    Setup.StartSearch();
}

void TSensorManager::SearchFound(int Count) {
    if (!Progress)
        return;
    // The request to stop is repeated with each report that still arrives after the user
    // cancelled.
    if (Progress->wasCanceled() && Setup.CancelSearch)
        Setup.CancelSearch();
    Progress->setLabelText(Q(WindowText("SearchText")) + ' ' + QString::number(Count));
    Progress->setValue(0);
}

void TSensorManager::SearchEnded(const devices::TSearchCounts& Found) {
    if (!Progress)
        return;
    // Takes back the one cursor set by SearchObjectExecute(). Qt stacks override cursors, so the
    // two calls have to stay paired.
    QApplication::restoreOverrideCursor();
    delete Progress;
    // Allows the next search and makes any late report from this one do nothing.
    Progress = nullptr;
    const int TempTotal = Found.SensorsFound, SwTotal = Found.SwitchesFound;
    const int TempAdded = Found.SensorsAdded, SwAdded = Found.SwitchesAdded;
    // New switches alone do not call for this; it depends on the number of sensors added.
    if (TempAdded > 0 && Setup.CreateObjLst)
        Setup.CreateObjLst();
    ChangeState();
    if (SwAdded != 0 || TempAdded != 0)
        RecreateTree(true);

    // The same counts pattern appears twice in the text, so the four numbers must come as found,
    // then added, with sensors before switches. Five sensors and two switches found, one sensor of
    // them new, gives 5, 2, 1, 0.
    const std::string Counts = Mes(lang::TMes::FoundCounts);
    const std::string Text = Mes(lang::TMes::SensorsFound) + ":\r\n\t" + Counts + "\r\n" +
                             Mes(lang::TMes::SensorsAdded) + ":\r\n\t" + Counts;
    Info(Q(lang::FormatMessage(
        Text, {static_cast<long long>(TempTotal), static_cast<long long>(SwTotal),
               static_cast<long long>(TempAdded), static_cast<long long>(SwAdded)})));
}

// ---------------------------------------------------------------------------------------------
// Names

void TSensorManager::RenameObjectExecute() {
    QTreeWidgetItem* Node = SensView->currentItem();
    // The groups and the bus node have no record, so they fail this test and the command does
    // nothing for them.
    if (Node && SensViewEditing(Node)) {
        ShowPage(FirstPage);
        SensView->editItem(Node, 0);
    }
}

// Text goes in as typed and comes out as what the node is to show. A record that may not be edited
// gets its stored name back.
void TSensorManager::SensViewEdited(QTreeWidgetItem* Node, QString& Text) {
    TSensorInfo* Item = RecordOf(Node);
    if (Item && SensViewEditing(Node))
        EditedName(Item, Text);
    else if (Item)
        Text = Q(Item->Name);
    // Setting the text must not set off selection handling; ChangeState() is called once, after
    // the node has its final text.
    InEdit = true;
    Node->setText(0, Text);
    InEdit = false;
    ChangeState();
}

void TSensorManager::EditedName(TSensorInfo* Item, QString& Text) {
    const std::string Typed = S(Text);
    // Each result other than Renamed puts the stored name back into Text, so the tree does not
    // show a name the list refused.
    switch (Lists().Rename(*Item, Typed)) {
    case devices::TRenameResult::Renamed:
        if (devices::IsSensor(*Item) && Setup.TempLstChange)
            Setup.TempLstChange(Item);
        break;
    case devices::TRenameResult::Taken: {
        // The family picks the first words of the message, so that it speaks of a switch, a port
        // or a sensor.
        const lang::TMes Exists = Item->Family() == devices::famDS2405 ? lang::TMes::SwitchNamed
                                  : Item->Family() == devices::famPort ? lang::TMes::PortNamed
                                                                       : lang::TMes::SensorNamed;
        Error(Q(Mes(Exists) + " \"" + platform::Trim(Typed) + "\" " +
                Mes(lang::TMes::AlreadyExists) + "\r\n" + Mes(lang::TMes::EnterAnotherName)));
        Text = Q(Item->Name);
        break;
    }
    case devices::TRenameResult::TooLong:
        Error(Q(lang::FormatMessage(WindowText("NameTooLong"),
                                    {static_cast<long long>(devices::ListNameMax)})));
        Text = Q(Item->Name);
        break;
    case devices::TRenameResult::Unstorable:
        Error(Q(WindowText("NameCharacters")));
        Text = Q(Item->Name);
        break;
    // Nothing was refused that needs explaining, so the old name returns without a message.
    case devices::TRenameResult::Unchanged:
    case devices::TRenameResult::Blank:
        Text = Q(Item->Name);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Delete, clear, add port

void TSensorManager::DeleteObjectExecute() {
    QTreeWidgetItem* Node = SensView->currentItem();
    TSensorInfo* Item = RecordOf(Node);
    if (!Item || !Lists().IsEditable(*Item))
        return;
    // Taken now because the record cannot be asked once the list has deleted it.
    const bool Sensor = devices::IsSensor(*Item);
    // Covers the time when the record is gone but its node still points to it, and the selection
    // change that deleting the node causes.
    InEdit = true;
    OnBus([this, Item] { Lists().Delete(*Item); });
    delete Node;
    InEdit = false;
    Record = nullptr;
    if (Sensor && Setup.CreateObjLst)
        Setup.CreateObjLst();
    // Deleting the node may have made another one current while InEdit held the handler back, so
    // the page and actions are set here.
    ChangeState();
}

void TSensorManager::ClearAllExecute() {
    // The page and Record let go of the device before the lists destroy it.
    ShowPage(FirstPage);
    Record = nullptr;
    OnBus([this] { Lists().Clear(); });
    // Must follow the clearing directly, as the old nodes still hold the addresses of the removed
    // records until they are rebuilt.
    RecreateTree(true);
    if (Setup.CreateObjLst)
        Setup.CreateObjLst();
}

void TSensorManager::AddPortExecute() {
    Lists().AddPort();
    // Rebuilding takes the new port from the list like the others, including whether its name may
    // be edited.
    RecreateTree(true);
}

} // namespace vantrel::dialogs
