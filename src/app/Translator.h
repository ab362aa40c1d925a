#pragma once
// Translating whole windows from the loaded language file.
//
// Each window has its own section of the language file; the section names are part of the file
// format and are listed in WindowSection (docs/language-files.md). Each key is a
// property path starting at the window: "Caption", "OkBtn.Caption", "Tabs.Items.Strings",
// "SensView.Columns.Items(2).Caption". Path parts name Qt properties or objects by objectName,
// without regard to case. The window program's usual property names are understood on the Qt
// widgets: Caption (window title, tab, menu or button text), Hint (tool tip), Items/Lines
// (line lists), Columns (column captions) and Label (the label naming an input field).

#include "lang/LangFile.h"

#include <QString>

#include <string>
#include <string_view>

class QObject;
class QWidget;

namespace vantrel::app {

// The language-file section of a window ("TMainForm" for the main window ...); empty for a
// window that has no section of its own.
QString WindowSection(const QObject* Window);

// Sets one property path on Root from a raw (undecoded) value; false when the path names
// nothing. Throws lang::ETranslationError for an enumeration value that names no member.
bool SetPropertyPath(QObject* Root, std::string_view Path, std::string_view RawValue);

// Reads one property path on Root as UTF-8 text, the counterpart of SetPropertyPath for every
// path form it understands; line lists come back one line per "\n". False when the path names
// nothing readable.
bool GetPropertyPath(QObject* Root, std::string_view Path, std::string& Utf8Value);

// Translates Window from its section of the loaded file; nothing when no file is loaded.
// Throws lang::ETranslationError (see above), which ends the translation.
void TranslateForm(QWidget* Window, const lang::TTranslator& Translator);

} // namespace vantrel::app
