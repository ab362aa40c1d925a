#pragma once
// The log filter dialog "Настройки фильтра лог-файла" and its section "Filter" of the settings
// file: which readings the log viewer shows (no error readings, alarms only, a date range, a
// time-of-day range, one sensor name).

#include "config/Settings.h"
#include "lang/LangFile.h"
#include "platform/DateTime.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace vantrel::dialogs {

using platform::TDateTime;

// The section "Filter" as it is stored. Options 0..5 are those of the dialog; 6..10 are kept as
// they stand and still switch filtering on.
struct TFilterConfig {
    std::array<bool, config::FilterOptions> Options{};
    TDateTime MaxDate = 0, MinDate = 0, MaxTime = 0, MinTime = 0;
    std::string SensorName;

    bool AnyOption() const {
        for (bool On : Options)
            if (On)
                return true;
        return false;
    }
};

// Where the filter is kept: the saved one (none when never saved) and saving a new one.
struct TFilterStore {
    std::function<std::optional<config::TLogFilter>()> Saved;
    std::function<void(const config::TLogFilter&)> Save;
};

// The saved filter as the dialog uses it: missing times and times outside what the pickers can
// hold read as Now; no saved filter as all off.
TFilterConfig FilterConfigOf(const std::optional<config::TLogFilter>& Saved, TDateTime Now);
config::TLogFilter StoredFilter(const TFilterConfig& Config);

class TLogFilterDialog : public QDialog {
    Q_OBJECT
public:
    TLogFilterDialog(TFilterStore Store, std::function<TDateTime()> Now, QWidget* Parent = nullptr);

    // Fills the dialog from the saved filter (done each time it is shown).
    // The date fields in the format and month names of the interface language.
    void FollowLocale();
    void ReadFilterConfig();
    // Saves what the dialog shows (done when it is closed with OK).
    void WriteFilterConfig();

    // The dialog's own copy of the options, as the check boxes left them.
    const std::array<bool, config::FilterOptions>& Options() const { return Copy.Options; }
    QCheckBox* OptionBox(int Index) const { return Boxes.at(static_cast<size_t>(Index)); }
    QDateEdit* MinDate() const { return MinDateEdit; }
    QDateEdit* MaxDate() const { return MaxDateEdit; }
    QTimeEdit* MinTime() const { return MinTimeEdit; }
    QTimeEdit* MaxTime() const { return MaxTimeEdit; }
    QLineEdit* SNameEdit() const { return NameEdit; }

    // The language of the dialog's messages (its owner's); the built-in texts without one.
    const lang::TTranslator* Translator = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TFilterStore Store;
    std::function<TDateTime()> Now;
    TFilterConfig Copy;
    std::array<QCheckBox*, 6> Boxes{};
    QDateEdit *MinDateEdit, *MaxDateEdit;
    QTimeEdit *MinTimeEdit, *MaxTimeEdit;
    QLineEdit* NameEdit;
};

} // namespace vantrel::dialogs
