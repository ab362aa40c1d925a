#pragma once
// Keyboard mnemonics (Alt+letter) for menus in any language: the texts come from language files
// that may mark none, so the window picks them itself.

#include <QString>

#include <vector>

class QMenu;
class QMenuBar;

namespace vantrel::app {

// The texts with a mnemonic each, unique among them where the letters allow: a text that marks
// one ("&File") keeps it; the others take their first letter that no other text took, else a
// later letter, else none. "&&" is a literal ampersand.
std::vector<QString> WithMnemonics(const std::vector<QString>& Texts);

// The text without its mnemonic mark ("&Файл" -> "Файл", "Salt && pepper" -> "Salt & pepper").
QString WithoutMnemonic(const QString& Text);

// Gives the bar's menu titles and, inside each menu and sub-menu, its entries their mnemonics.
void AssignMnemonics(QMenuBar* Bar);
void AssignMnemonics(QMenu* Menu);

} // namespace vantrel::app
