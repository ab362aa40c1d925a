#pragma once
// A number edit that accepts any typed number and checks its bounds when the focus leaves it or
// when the dialog asks, so the user is told what was wrong instead of having the value silently
// clamped. The arrows stay within the bounds.

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <functional>
#include <utility>

namespace vantrel::dialogs {

// Spin boxes write numbers with the decimal separator the rest of the program uses.
void UseProgramLocale(QAbstractSpinBox* Edit);

// SpinBox is QSpinBox or QDoubleSpinBox. Leaving the edit with a value out of bounds calls
// OnBoundsError with the typed text, and the edit keeps the focus. An edit that allows it can be
// empty (it shows nothing); an empty or disabled edit passes the check.
template <class SpinBox> class TBoundedEdit : public SpinBox {
public:
    using Number = decltype(std::declval<SpinBox>().value());
    TBoundedEdit(Number MinValue, Number MaxValue, QWidget* Parent = nullptr);
    Number MinValue() const { return Min; }
    Number MaxValue() const { return Max; }
    void SetBounds(Number MinValue, Number MaxValue);
    void AllowEmpty();
    bool IsEmpty() const;
    void SetEmpty();
    // The value, 0 when empty.
    Number Value() const { return IsEmpty() ? Number{} : this->value(); }
    bool InBounds() const;
    // Calls OnBoundsError when the text is out of bounds; false then.
    bool CheckBounds();
    bool CheckBounds(const QString& Typed);
    // Focuses the edit and selects its text.
    void FocusAndSelect();
    std::function<void(const QString& Typed)> OnBoundsError;
    void stepBy(int Steps) override;

protected:
    void focusOutEvent(QFocusEvent* E) override;

private:
    Number Min, Max;
    bool CanBeEmpty = false;
    int Checks = 0; // bounds checks so far
};

using TBoundedIntEdit = TBoundedEdit<QSpinBox>;
using TBoundedFloatEdit = TBoundedEdit<QDoubleSpinBox>;

extern template class TBoundedEdit<QSpinBox>;
extern template class TBoundedEdit<QDoubleSpinBox>;

} // namespace vantrel::dialogs
