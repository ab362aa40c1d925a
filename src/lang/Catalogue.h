#pragma once
// The message catalogue: every key the code looks up, with its built-in Russian text.

#include "lang/Messages.h"

#include <span>
#include <string_view>

namespace vantrel::lang {

struct TCatalogueEntry {
    std::string_view Section;
    std::string_view Key;
    std::string_view Text; // UTF-8, the built-in default
};

// All entries: "Messages" Mes1 to Mes69 in order, then the window-section keys.
std::span<const TCatalogueEntry> Catalogue();
// Built-in text of a numbered message.
std::string_view BuiltinMessage(TMes Id);
// Built-in text of any catalogue key; empty when unknown.
std::string_view BuiltinText(std::string_view Section, std::string_view Key);

} // namespace vantrel::lang
