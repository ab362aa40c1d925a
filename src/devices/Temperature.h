#pragma once
// A sensor's reading: a temperature in the display scale, or the status of a reading that gave
// none. Lists, the data log's records and the sensor records hold it in its raw form, a double
// where a value of -1000 or below is the status code minus 1000 (-1007: status -7, sensor not
// found; -1410: status -410, sensor off); everywhere else it is this type.

namespace vantrel::devices {

// Whether a raw reading is a temperature (and not a status code minus 1000).
constexpr bool IsTemperature(double Raw) {
    return Raw > -1000;
}

// The raw form of a failed reading with the given status code.
constexpr double FailedTemperature(int Status) {
    return Status - 1000.0;
}

class TTemperature {
public:
    // A failed reading of the general error (status 0) until set.
    constexpr TTemperature() = default;
    // From the raw form; NaN counts as a failed reading of the general error.
    static constexpr TTemperature FromRaw(double Raw) {
        return TTemperature(IsTemperature(Raw) || Raw <= -1000 ? Raw : FailedTemperature(0));
    }
    static constexpr TTemperature Failed(int Status) {
        return TTemperature(FailedTemperature(Status));
    }

    constexpr bool Known() const { return IsTemperature(RawValue); }
    // The temperature; only when Known().
    constexpr double Value() const { return RawValue; }
    // The status code of a failed reading (negative, or 0 for the general error); 1 for a
    // temperature.
    constexpr int Status() const {
        if (Known())
            return 1;
        return RawValue > -1e9 ? static_cast<int>(RawValue) + 1000 : 0;
    }
    // The raw form, for the files and records that keep it.
    constexpr double Raw() const { return RawValue; }

    friend constexpr bool operator==(TTemperature, TTemperature) = default;

private:
    constexpr explicit TTemperature(double Raw) : RawValue(Raw) {}
    double RawValue = FailedTemperature(0);
};

} // namespace vantrel::devices
