#pragma once
// Converting doubles from files and settings to integers without undefined behaviour: a damaged
// or absurd value (not-a-number, 1e300) must not reach a plain cast.

#include <cmath>
#include <limits>

namespace vantrel::platform {

// Value cut towards zero and held within [Min, Max]; not-a-number gives 0, or the bound nearest
// to 0 when 0 is outside.
template <typename TInt = long long>
TInt TruncatedInteger(double Value, TInt Min = std::numeric_limits<TInt>::min(),
                      TInt Max = std::numeric_limits<TInt>::max()) {
    if (std::isnan(Value))
        return Min > 0 ? Min : (Max < 0 ? Max : 0);
    // A bound as a double may round outwards (2^63 - 1 becomes 2^63): compare before the cast.
    if (Value <= static_cast<double>(Min))
        return Min;
    if (Value >= static_cast<double>(Max))
        return Max;
    return static_cast<TInt>(Value);
}

} // namespace vantrel::platform
