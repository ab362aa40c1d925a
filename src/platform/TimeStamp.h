#pragma once
// Time stamps for machine-readable output: RFC 3339 with the local offset.

#include "platform/DateTime.h"

#include <string>

namespace vantrel::platform {

// A local date and time as "2026-12-15T08:00:00+01:00" (whole seconds).
std::string Rfc3339Text(TDateTime Value);

} // namespace vantrel::platform
