#pragma once
// Small editing widgets of the options dialog: number edits that accept any typed number and
// check their bounds when the focus leaves them, a group of radio buttons chosen by index, and
// a pair of lists whose items move from one to the other.

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace vantrel::dialogs {

// The arrows stay within the bounds; typed text may leave them, and leaving the edit with such
// a value calls OnBoundsError with the typed text. The edit then keeps the focus.
class TBoundedIntEdit : public QSpinBox {
    Q_OBJECT
public:
    TBoundedIntEdit(int MinValue, int MaxValue, QWidget* Parent = nullptr);
    int MinValue() const { return Min; }
    int MaxValue() const { return Max; }
    bool InBounds() const;
    // Calls OnBoundsError when the text is out of bounds; false then.
    bool CheckBounds();
    bool CheckBounds(const QString& Typed);
    // Focuses the edit and selects its text.
    void FocusAndSelect();
    std::function<void(const QString& Text)> OnBoundsError;
    void stepBy(int Steps) override;

protected:
    void focusOutEvent(QFocusEvent* E) override;

private:
    int Min, Max;
    int Checks = 0; // bounds checks so far
};

class TBoundedFloatEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    TBoundedFloatEdit(double MinValue, double MaxValue, int Decimals, QWidget* Parent = nullptr);
    double MinValue() const { return Min; }
    double MaxValue() const { return Max; }
    bool InBounds() const;
    bool CheckBounds();
    bool CheckBounds(const QString& Typed);
    void FocusAndSelect();
    std::function<void(const QString& Text)> OnBoundsError;
    void stepBy(int Steps) override;

protected:
    void focusOutEvent(QFocusEvent* E) override;

private:
    double Min, Max;
    int Checks = 0; // bounds checks so far
};

// Spin boxes write numbers with the decimal separator the rest of the program uses.
void UseProgramLocale(QAbstractSpinBox* Edit);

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
