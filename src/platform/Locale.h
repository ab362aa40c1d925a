#pragma once
// The user's number formatting, taken once from the environment's locale (LC_NUMERIC, LANG...).
// Numbers are always formatted locale-independently and then given this separator, so no other
// code is affected by the user's locale.

#include <string>

namespace vantrel::platform {

const std::string& DecimalSeparator();
// For tests and for a user who picks a separator explicitly.
void SetDecimalSeparator(std::string Separator);

} // namespace vantrel::platform
