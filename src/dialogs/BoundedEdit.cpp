#include "dialogs/BoundedEdit.h"

#include "platform/Locale.h"

#include <QFocusEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vantrel::dialogs {

namespace {

// Typed text is never refused for being out of bounds: the bounds are checked on leaving. The
// lowest value of the range stands for an empty edit.
constexpr int WideInt = 999999999;
constexpr double WideFloat = 1e12;

// Leaving for another window or a pop-up menu is no leaving of the edit.
bool LeavesEdit(Qt::FocusReason Reason) {
    return Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason;
}

bool Within(const QSpinBox& Edit, int Min, int Max) {
    return Edit.value() >= Min && Edit.value() <= Max;
}

// The value is rounded to the shown decimals; compare at that precision.
bool Within(const QDoubleSpinBox& Edit, double Min, double Max) {
    const double Scale = std::pow(10.0, Edit.decimals());
    const double V = std::round(Edit.value() * Scale);
    return V >= std::round(Min * Scale) && V <= std::round(Max * Scale);
}

void Widen(QSpinBox& Edit) {
    Edit.setRange(-WideInt, WideInt);
}

void Widen(QDoubleSpinBox& Edit) {
    Edit.setRange(-WideFloat, WideFloat);
}

} // namespace

void UseProgramLocale(QAbstractSpinBox* Edit) {
    QLocale L = platform::DecimalSeparator() == "," ? QLocale(QLocale::Russian, QLocale::Russia)
                                                    : QLocale::c();
    L.setNumberOptions(QLocale::OmitGroupSeparator);
    Edit->setLocale(L);
}

template <class SpinBox>
TBoundedEdit<SpinBox>::TBoundedEdit(Number MinValue, Number MaxValue, QWidget* Parent)
    : SpinBox(Parent), Min(MinValue), Max(MaxValue) {
    Widen(*this);
    this->setValue(MinValue);
    UseProgramLocale(this);
    this->setAccelerated(true);
}

template <class SpinBox> void TBoundedEdit<SpinBox>::SetBounds(Number MinValue, Number MaxValue) {
    Min = MinValue;
    Max = MaxValue;
}

template <class SpinBox> void TBoundedEdit<SpinBox>::AllowEmpty() {
    CanBeEmpty = true;
    this->setSpecialValueText(QStringLiteral(" "));
}

template <class SpinBox> bool TBoundedEdit<SpinBox>::IsEmpty() const {
    return CanBeEmpty && this->value() == this->minimum();
}

template <class SpinBox> void TBoundedEdit<SpinBox>::SetEmpty() {
    this->setValue(this->minimum());
}

template <class SpinBox> bool TBoundedEdit<SpinBox>::InBounds() const {
    return IsEmpty() || Within(*this, Min, Max);
}

template <class SpinBox> bool TBoundedEdit<SpinBox>::CheckBounds() {
    return CheckBounds(this->text());
}

template <class SpinBox> bool TBoundedEdit<SpinBox>::CheckBounds(const QString& Typed) {
    ++Checks;
    if (!this->isEnabled())
        return true;
    this->interpretText();
    if (InBounds())
        return true;
    if (OnBoundsError)
        OnBoundsError(Typed);
    FocusAndSelect();
    return false;
}

template <class SpinBox> void TBoundedEdit<SpinBox>::FocusAndSelect() {
    this->setFocus(Qt::OtherFocusReason);
    this->selectAll();
}

template <class SpinBox> void TBoundedEdit<SpinBox>::stepBy(int Steps) {
    // Arrows on an empty edit start from the lowest bound.
    const double Next =
        IsEmpty() ? double(Min) : double(this->value()) + Steps * this->singleStep();
    this->setValue(static_cast<Number>(std::clamp(Next, double(Min), double(Max))));
    this->selectAll();
}

template <class SpinBox> void TBoundedEdit<SpinBox>::focusOutEvent(QFocusEvent* E) {
    // The message quotes the text as typed, before the edit tidies it.
    const QString Typed = this->text();
    SpinBox::focusOutEvent(E);
    if (!LeavesEdit(E->reason()))
        return;
    // Checked once the focus has settled (a message box inside a focus change confuses it),
    // unless a check ran meanwhile: OK pressed with the mouse checks at once, and the user is
    // told once.
    QTimer::singleShot(0, this, [this, Typed, Before = Checks] {
        if (Checks == Before && this->isVisible() && !this->hasFocus())
            CheckBounds(Typed);
    });
}

template class TBoundedEdit<QSpinBox>;
template class TBoundedEdit<QDoubleSpinBox>;

} // namespace vantrel::dialogs
