#pragma once
// The log filter dialog "Настройки фильтра лог-файла" and its section "Filter" of the settings
// file: which readings the log viewer shows (no error readings, alarms only, a date range, a
// time-of-day range, one sensor name).

#include "platform/DateTime.h"

#include "lang/LangFile.h"

#include <QDialog>

#include <array>
#include <functional>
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
    std::array<bool, 11> Options{};
    TDateTime MaxDate = 0, MinDate = 0, MaxTime = 0, MinTime = 0;
    std::string SensorName;

    bool AnyOption() const {
        for (bool On : Options)
            if (On)
                return true;
        return false;
    }
};

// Missing keys and values that are not numbers read as off, Now and empty.
TFilterConfig ReadFilterSection(const std::string& SettingsFile, TDateTime Now);
// Writes the section into the settings file, keeping the rest of the file.
bool WriteFilterSection(const std::string& SettingsFile, const TFilterConfig& Config);

class TLogFilterDialog : public QDialog {
    Q_OBJECT
public:
    TLogFilterDialog(std::string SettingsFile, std::function<TDateTime()> Now,
                     QWidget* Parent = nullptr);

    // Fills the dialog from the settings file (done each time it is shown).
    // The date fields in the format and month names of the interface language.
    void FollowLocale();
    void ReadFilterConfig();
    // Writes what the dialog shows into the settings file (done when it is closed with OK).
    void WriteFilterConfig();

    // The dialog's own copy of the options, as the check boxes left them.
    const std::array<bool, 11>& Options() const { return Copy.Options; }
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
    std::string SettingsFile;
    std::function<TDateTime()> Now;
    TFilterConfig Copy;
    std::array<QCheckBox*, 6> Boxes{};
    QDateEdit *MinDateEdit, *MaxDateEdit;
    QTimeEdit *MinTimeEdit, *MaxTimeEdit;
    QLineEdit* NameEdit;
};

} // namespace vantrel::dialogs
