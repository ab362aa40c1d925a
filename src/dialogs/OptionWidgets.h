#pragma once
// Small editing widgets of the options dialog: a group of radio buttons chosen by index, and a
// pair of lists whose items move from one to the other.

#include <QGroupBox>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace vantrel::dialogs {

// A titled group of radio buttons in columns; ItemIndex -1 when none is chosen.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& Title, const QStringList& Items, int Columns,
                QWidget* Parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    QButtonGroup* Buttons() const { return Group; }

private:
    QButtonGroup* Group;
};

// Two lists side by side with buttons that move the selected items, or all of them, across.
// Items carry their text and a pointer the owner gives them. MoveQuery may refuse a move.
class TDualList : public QWidget {
    Q_OBJECT
public:
    TDualList(const QString& LeftTitle, const QString& RightTitle, QWidget* Parent = nullptr);
    void Clear();
    void AddLeft(const QString& Text, void* Data);
    void AddRight(const QString& Text, void* Data);
    QListWidget* Left() const { return LeftList; }
    QListWidget* Right() const { return RightList; }
    // Moves the selected items (or all) across, when MoveQuery agrees.
    void MoveRight(bool All);
    void MoveLeft(bool All);
    // Count: the number of items about to move; ToRight: their direction.
    std::function<bool(int Count, bool ToRight)> MoveQuery;
    static void* DataOf(const QListWidgetItem* Item);

    QToolButton *IncludeBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn;

private:
    void Move(QListWidget* From, QListWidget* To, bool All, bool ToRight);
    void UpdateButtons();
    QListWidget *LeftList, *RightList;
};

} // namespace vantrel::dialogs
