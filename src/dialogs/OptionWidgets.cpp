/*
 * Builds the two editing widgets of the options dialog: a radio group addressed by item index, and
 * a pair of lists that pass their items to each other. In the radio group the button id is the
 * item index, so reading and setting the choice go through the button group alone. In the dual
 * list both directions end in one routine, which collects the rows, asks MoveQuery, moves the
 * items and then sets the buttons' enabled states. An item keeps its text and its owner's pointer
 * through the move, because the item itself is handed over and not copied.
 */
#include "dialogs/OptionWidgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel::dialogs {

// ---- TRadioGroup

TRadioGroup::TRadioGroup(const QString& Title, const QStringList& Items, int Columns,
                         QWidget* Parent)
    : QGroupBox(Title, Parent), Group(new QButtonGroup(this)) {
    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(8, 4, 8, 4);
    Grid->setVerticalSpacing(2);
    // Rounds up so that the last column may be shorter: 5 items in 2 columns give (5 + 1) / 2 = 3
    // rows, with items 0 to 2 in the first column and 3 and 4 in the second. Columns must be at
    // least 1.
    const int Rows = (static_cast<int>(Items.size()) + Columns - 1) / Columns;
    for (int I = 0; I < Items.size(); ++I) {
        auto* B = new QRadioButton(Items[I], this);
        // Items fill the columns top to bottom, then left to right.
        Grid->addWidget(B, I % Rows, I / Rows);
        Group->addButton(B, I);
    }
}

// Relies on the ids given in the constructor; QButtonGroup answers -1 when no button is checked.
int TRadioGroup::ItemIndex() const {
    return Group->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* B = Group->button(Index)) {
        B->setChecked(true);
        return;
    }
    // No item: uncheck whatever is checked.
    Group->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop and comes back after it.
    for (QAbstractButton* B : Group->buttons())
        B->setChecked(false);
    Group->setExclusive(true);
}

// ---- TDualList

TDualList::TDualList(const QString& LeftTitle, const QString& RightTitle, QWidget* Parent)
    : QWidget(Parent), LeftList(new QListWidget(this)), RightList(new QListWidget(this)) {
    auto MakeButton = [this](const QString& Text, const QString& Hint) {
        auto* B = new QToolButton(this);
        B->setText(Text);
        B->setToolTip(Hint);
        B->setFixedWidth(30);
        return B;
    };
    IncludeBtn = MakeButton(QStringLiteral(">"), QString());
    IncAllBtn = MakeButton(QStringLiteral(">>"), QString());
    ExcludeBtn = MakeButton(QStringLiteral("<"), QString());
    ExAllBtn = MakeButton(QStringLiteral("<<"), QString());
    IncludeBtn->setObjectName(QStringLiteral("IncludeBtn"));
    IncAllBtn->setObjectName(QStringLiteral("IncAllBtn"));
    ExcludeBtn->setObjectName(QStringLiteral("ExcludeBtn"));
    ExAllBtn->setObjectName(QStringLiteral("ExAllBtn"));

    auto Column = [this](const QString& Title, QListWidget* List) {
        auto* Box = new QVBoxLayout;
        Box->setSpacing(2);
        Box->addWidget(new QLabel(Title, this));
        Box->addWidget(List);
        List->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return Box;
    };
    auto* Buttons = new QVBoxLayout;
    Buttons->addStretch();
    for (QToolButton* B : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        Buttons->addWidget(B);
    Buttons->addStretch();
    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->addLayout(Column(LeftTitle, LeftList), 1);
    Row->addLayout(Buttons);
    Row->addLayout(Column(RightTitle, RightList), 1);

    connect(IncludeBtn, &QToolButton::clicked, this, [this] { MoveRight(false); });
    connect(IncAllBtn, &QToolButton::clicked, this, [this] { MoveRight(true); });
    connect(ExcludeBtn, &QToolButton::clicked, this, [this] { MoveLeft(false); });
    connect(ExAllBtn, &QToolButton::clicked, this, [this] { MoveLeft(true); });
    connect(LeftList, &QListWidget::itemDoubleClicked, this, [this] { MoveRight(false); });
    connect(RightList, &QListWidget::itemDoubleClicked, this, [this] { MoveLeft(false); });
    for (QListWidget* L : {LeftList, RightList})
        connect(L, &QListWidget::itemSelectionChanged, this, &TDualList::UpdateButtons);
    // Both lists are still empty here, so all four buttons start disabled.
    UpdateButtons();
}

void TDualList::Clear() {
    LeftList->clear();
    RightList->clear();
    UpdateButtons();
}

void TDualList::AddLeft(const QString& Text, void* Data) {
    auto* Item = new QListWidgetItem(Text, LeftList);
    // The pointer is stored as an integer and DataOf turns it back. The list does not own the
    // object and never follows the pointer.
    Item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
    UpdateButtons();
}

void TDualList::AddRight(const QString& Text, void* Data) {
    auto* Item = new QListWidgetItem(Text, RightList);
    Item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
    UpdateButtons();
}

void* TDualList::DataOf(const QListWidgetItem* Item) {
    return reinterpret_cast<void*>(Item->data(Qt::UserRole).value<quintptr>());
}

void TDualList::MoveRight(bool All) {
    Move(LeftList, RightList, All, true);
}

void TDualList::MoveLeft(bool All) {
    Move(RightList, LeftList, All, false);
}

// Does the work for both directions; ToRight is only passed on to MoveQuery and must agree with
// the order of From and To.
void TDualList::Move(QListWidget* From, QListWidget* To, bool All, bool ToRight) {
    std::vector<int> Rows;
    for (int I = 0; I < From->count(); ++I)
        if (All || From->item(I)->isSelected())
            Rows.push_back(I);
    if (Rows.empty())
        return;
    // Asked before anything is taken out, so a refusal leaves both lists and their selections as
    // they were.
    if (MoveQuery && !MoveQuery(static_cast<int>(Rows.size()), ToRight))
        return;
    // Afterwards just the moved items are selected in To, so the opposite button takes the same
    // items back.
    To->clearSelection();
    // Taken from the end so the earlier rows keep their numbers; added in their order.
    std::vector<QListWidgetItem*> Items;
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It)
        Items.push_back(From->takeItem(*It));
    // Items was filled from the last row to the first, so rows 1, 4, 6 lie in it as 6, 4, 1;
    // walking it backwards appends them as 1, 4, 6.
    for (auto It = Items.rbegin(); It != Items.rend(); ++It) {
        To->addItem(*It);
        (*It)->setSelected(true);
    }
    UpdateButtons();
}

// Also called directly after adding, clearing and moving, since the item counts can change without
// a change of selection.
void TDualList::UpdateButtons() {
    IncludeBtn->setEnabled(!LeftList->selectedItems().isEmpty());
    IncAllBtn->setEnabled(LeftList->count() > 0);
    ExcludeBtn->setEnabled(!RightList->selectedItems().isEmpty());
    ExAllBtn->setEnabled(RightList->count() > 0);
}

} // namespace vantrel::dialogs
