#include "devices/SensorList.h"

#include "devices/Family.h"
#include "devices/ListFile.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace vantrel::devices {

namespace {
uint8_t LimitByte(double Celsius) {
    return static_cast<uint8_t>(RoundHalfEven(Celsius >= 0 ? Celsius : Celsius + 256) & 0xFF);
}
} // namespace

TSensorList::TSensorList(platform::TEventPump& EventPump)
    : Pump(EventPump), Random(std::random_device{}()) {}

TSensorList::~TSensorList() {
    Destroying = true;
}

// ---- list ----

bool TSensorList::Delete(int Index) {
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return false;
    if (OnDeleteSensor)
        OnDeleteSensor(this, Item);
    // The handler may have changed the list: remove the record wherever it is now.
    const int Now = IndexOf(Item);
    if (Now >= 0)
        Erase(Now);
    return true;
}

TSensorInfo* TSensorList::AddSensor(const TRom& Rom) {
    return IndexOfROM(Rom) != -1 ? nullptr : &AppendSensor(Rom);
}

TSensorInfo& TSensorList::AppendSensor(const TRom& Rom) {
    const int NameFamily = IsThermometerFamily(Rom[0]) ? Rom[0] & 0xFF : famDS18B20;
    return AppendNumbered(Rom, NameFamily, SensorValueCount);
}

int TSensorList::SelectRom(TMState& State, const TSensorInfo& Item) {
    if (!Session)
        return errSessionNotValid;
    try {
        TRom Rom = Item.ROM;
        return Session->Interface().TMRom(Handle(), State, Rom);
    } catch (...) {
        return errGeneral;
    }
}

int16_t TSensorList::TouchByte(int Byte) {
    return Session ? Session->Interface().TMTouchByte(Handle(), static_cast<int16_t>(Byte))
                   : errSessionNotValid;
}

int TSensorList::Access(TMState& State) {
    return Session ? Session->Interface().TMAccess(Handle(), State) : errSessionNotValid;
}

TSensorInfo* TSensorList::AddFound(TMState& State) {
    TRom Rom{};
    if (Session->Interface().TMRom(Handle(), State, Rom) != 1)
        return nullptr;
    TSensorInfo* Item = AddSensor(Rom);
    if (Item) {
        Session->Interface().TMGetFamilySpec(Handle(), State, Item->FamilySpec);
        if (OnAddSensor)
            OnAddSensor(this, Item);
    }
    return Item;
}

int TSensorList::CreateEmulated(bool& Cancelled) {
    if (!List.empty())
        return 0;
    int Created = 0;
    for (int i = 0; i <= 253; ++i) {
        if (OnSearchNext)
            OnSearchNext(this, Cancelled);
        if (Cancelled)
            break;
        const TRom Rom{famDS1820, 0, 0, 0, 0, 0, static_cast<int16_t>(i), 0};
        if (TSensorInfo* Item = AddSensor(Rom)) {
            ++Created;
            if (OnAddSensor)
                OnAddSensor(this, Item);
        }
    }
    return Created;
}

int TSensorList::Search(int& Total) {
    Total = 0;
    int Added = 0;
    bool Cancelled = false;
    if (Emulation) {
        const int Created = CreateEmulated(Cancelled);
        Total += Created;
        Added += Created;
        Cancelled = false;
    }
    TMState State;
    int R = CheckSession();
    if (R == 1)
        R = Session->Interface().TMFamilySearchSetup(Handle(), State, ThermometerFamilies()[0]);
    if (R > 0) {
        TBusApi& Api = Session->Interface();
        if (OnSearchStart)
            OnSearchStart(this);
        // One pass over a family; its last step's result (negative: the adapter failed).
        auto Pass = [&](int Family) {
            int Next;
            while ((Next = Api.TMNext(Handle(), State)) == 1) {
                if (OnSearchNext)
                    OnSearchNext(this, Cancelled);
                if (Cancelled)
                    break;
                TRom Rom{};
                if (Api.TMRom(Handle(), State, Rom) == 1 && (Rom[0] & 0x7F) == Family) {
                    ++Total;
                    if (AddFound(State))
                        ++Added;
                }
            }
            return Next;
        };
        // One pass per thermometer family, in the order of their codes. A cancel ends its pass
        // only; an adapter failure ends the search (it is no empty network).
        const std::vector<int> Codes = ThermometerFamilies();
        for (size_t i = 0; i < Codes.size() && R > 0; ++i) {
            if (i > 0)
                R = Api.TMFamilySearchSetup(Handle(), State, Codes[i]);
            if (R > 0)
                if (const int Last = Pass(Codes[i]); Last < 0)
                    R = Last;
        }
    }
    if (R < 0)
        Added = R;
    if (Added < 0) {
        if (OnError)
            OnError(this, nullptr, Added, ErrorText(Added));
    } else if (OnSearchEnd) {
        OnSearchEnd(this, Total, Added);
    }
    return Added;
}

// ---- conversion and reading ----

void TSensorList::Wait(uint32_t Milliseconds) {
    platform::Wait(Pump, Milliseconds);
}

void TSensorList::Report(TSensorInfo* Item, int Code) {
    if (OnError)
        OnError(this, Item, Code, ErrorText(Code));
}

void TSensorList::ReportBusFailure(int Reset) {
    // A failed reset is a shorted (or silent) network; an adapter that failed (gone, or no
    // answer in time) is reported as what it is, with the session's reason.
    const int Code = Reset < 0 ? errPortNotAvailable : errShorted;
    BusReset = Reset;
    if (Session && Session->OnError)
        Session->OnError(this, nullptr, Code, ErrorText(Code));
}

int TSensorList::StartConversion(TSensorInfo& Item) {
    int R = SelectRom(BusState, Item);
    if (R == 1)
        R = Access(BusState);
    if (R != 1)
        return errSensorNotFound;
    TouchByte(0xB8);
    R = Access(BusState);
    if (R == 1) {
        TouchByte(0x44);
        Item.ConversionStarted = true;
    }
    Wait(TimeConv);
    return R;
}

int TSensorList::Convert(int Index) {
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return -1000;
    if (IsEmulated(*Item))
        return 1;
    const int R = StartConversion(*Item);
    if (R < 0)
        Report(Item, R);
    else if (OnConvert)
        OnConvert(this, Item);
    return R;
}

void TSensorList::ConvertAll() {
    if (SkipFamily) {
        const int T = Session ? Session->Interface().TMTouchReset(Handle()) : errSessionNotValid;
        if (T != 1 && T != 2) {
            ReportBusFailure(T);
            return;
        }
        if (OnBeginConvert)
            OnBeginConvert(this);
        // Skip ROM and Convert T in one transfer; the adapter powers the bus after it.
        std::array<uint8_t, 2> Convert{0xCC, 0x44};
        Session->Interface().TMBlockStream(Handle(), Convert.data(), 2);
        for (auto& Item : List)
            Item->ConversionStarted = true;
        Wait(TimeConv);
        if (OnEndConvert)
            OnEndConvert(this);
        return;
    }
    if (OnBeginConvert)
        OnBeginConvert(this);
    const int N = Count();
    for (int i = 0; i < N; ++i) {
        Convert(i);
        Dispatch();
    }
    if (OnEndConvert)
        OnEndConvert(this);
}

int TSensorList::ProcessScratchpad(TSensorInfo& Item, std::array<int16_t, 10>& D) {
    const TFamily* F = FindFamily(Item.Family(), D);
    if (!F || F->Kind != TDeviceKind::Thermometer)
        return -1000;
    const bool Limits = F->Limits != TLimitFormat::None;
    if (Limits) {
        Item.Values[2] = D[2];
        Item.Values[3] = D[3];
        Item.LimitsKnown = true;
    }
    // The power-on value (85 degrees) is no reading. A DS18S20 holds AA 00 with COUNT_REMAIN
    // 0C then; a low byte of AA alone is a real reading (-43, -42.75 or 84.9375 degrees).
    if (IsPowerOnValue(Item.Family(), D))
        return errSensorRead;
    const int Fault = F->Fault ? F->Fault(D) : 0;
    const bool CountRegisters = F->Code == famDS1820;
    if (!HighResolution && CountRegisters)
        Item.LastValues[tvCountPerC] = 0;
    DetectChange(&Item);
    Dispatch();
    if (!HighResolution && !CountRegisters && Fault == 0)
        D[0] = static_cast<int16_t>(D[0] & 0xF0); // whole degrees
    for (size_t i = 0; i < 8; ++i)
        Item.Values[i] = D[i];
    if (!HighResolution && CountRegisters)
        Item.Values[tvCountPerC] = 0;
    Item.Values[tvAlarm] = static_cast<int16_t>(std::abs(FamilyAlarm(Item.Family(), D)));
    return Fault < 0 ? Fault : 1;
}

int TSensorList::ReadBlock(TSensorInfo& Item, std::array<int16_t, 10>& D, bool& CrcFailed) {
    CrcFailed = false;
    std::array<uint8_t, 11> B;
    B.fill(0xFF);
    int R = SelectRom(BusState, Item);
    if (Session)
        Session->Interface().TMGetFamilySpec(Handle(), BusState, Item.FamilySpec);
    // No Recall E2 before the access: sent then it reaches no selected sensor, and the
    // scratchpad already holds the limits (loaded at power-on, or just written). The access
    // and the scratchpad go to the adapter as one transfer.
    B[0] = 0xBE;
    B[10] = 0xB4;
    if (R == 1)
        R = Session->Interface().AccessBlock(Handle(), BusState, B.data(), 11);
    else
        R = errSensorNotFound;
    // A transfer the adapter lost (a stall, a time-out, reported as not found; the adapter is
    // set up again before the next one) is garbled like one whose CRC failed: read again.
    CrcFailed = R == errSensorNotFound;
    if (R != 1)
        return R == 0 || CrcFailed ? errSensorNotFound : R;
    uint16_t Crc = 0;
    bool AllZero = B[9] == 0;
    bool AllOnes = B[9] == 0xFF;
    for (size_t i = 0; i < 8; ++i) {
        D[i] = B[1 + i];
        Crc = TBusApi::TMCRC(1, &B[1 + i], Crc, 0);
        AllZero = AllZero && B[1 + i] == 0;
        AllOnes = AllOnes && B[1 + i] == 0xFF;
        Dispatch();
    }
    // Nothing but ones: no chip answered its address (the sensor is gone), which is not a
    // garbled transfer worth reading again.
    CrcFailed = Crc != B[9] && !AllOnes;
    // Nine zero bytes pass the CRC, yet no working sensor sends them (its reserved and
    // count-per-degree bytes are never zero): the line was held low, as on a bus that
    // shorted during the read. Such a read must not pass for 0 degrees.
    return CrcFailed || AllZero || AllOnes ? errSensorNotFound : 1;
}

int TSensorList::ReadScratchpad(TSensorInfo* Item) {
    if (!Item)
        return -1000;
    std::array<int16_t, 10> D{};
    int Result = -1000;

    if (IsEmulated(*Item)) {
        std::uniform_int_distribution<int> Byte(0, 254);
        const int A = Byte(Random);
        D[0] = static_cast<int16_t>(A >= 20 && A <= 100 ? A : 0xAA);
        D[1] = static_cast<int16_t>(Byte(Random));
        Result = ProcessScratchpad(*Item, D);
        Item->Values[tvStatus] = static_cast<int16_t>(Result > 0 ? 1 : Result);
        Item->LastRead = TReadReport{Result > 0 ? 1 : Result};
        return Result;
    }

    // A CRC failure is a disturbed transfer: the chip still holds its reading, so it is read
    // again. The power-on value after a conversion was started means the chip restarted
    // (a power dip) and lost the conversion: it converts again before the next read. A chip
    // that was never asked to convert honestly holds the power-on value; reading it again
    // would change nothing.
    const bool Converted = std::exchange(Item->ConversionStarted, false);
    TReadReport Read;
    for (;;) {
        bool CrcFailed = false;
        Result = ReadBlock(*Item, D, CrcFailed);
        if (Result == 1 && IsThermometerFamily(Item->Family())) {
            Result = ProcessScratchpad(*Item, D);
            const TLimits Celsius = LimitsOf(Item->Values, tfCelsius);
            Read.Limits = {static_cast<int>(Celsius.first), static_cast<int>(Celsius.second)};
        }
        const bool PowerOn = Result == errSensorRead && Converted;
        Read.CrcFailures += CrcFailed ? 1 : 0;
        Read.PowerOnValues += PowerOn ? 1 : 0;
        if (!(CrcFailed || PowerOn) || Read.Retries >= ReadRetries)
            break;
        ++Read.Retries;
        if (PowerOn) {
            StartConversion(*Item);
            Item->ConversionStarted = false;
        }
    }
    Read.Result = Result;
    Item->LastRead = Read;
    Item->Values[tvStatus] = static_cast<int16_t>(Result);
    return Result;
}

double TSensorList::ReadTemperature(int Index) {
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return FailedTemperature(0);
    Dispatch();
    ReadScratchpad(Item);
    Dispatch();
    if (!Item->Enabled)
        Item->Values[tvStatus] = errSensorOff;
    double T;
    if (Item->Values[tvStatus] < 0) {
        T = FailedTemperature(Item->Values[tvStatus]);
    } else {
        Dispatch();
        T = FamilyTemperature(Item->Family(), Item->Values, TempFormat);
    }
    Dispatch();
    if (OnTemperature)
        OnTemperature(this, Item, T);
    if (!IsTemperature(T) && OnError)
        OnError(this, Item, static_cast<int32_t>(T), ErrorText(T));
    return T;
}

void TSensorList::ReadAll() {
    if (OnBeginRead)
        OnBeginRead(this);
    const int T = Session ? Session->Interface().TMTouchReset(Handle()) : errSessionNotValid;
    if (T == 1 || T == 2) {
        const int N = Count();
        for (int i = 0; i < N && !Destroying; ++i) {
            Dispatch();
            ReadTemperature(i);
            Dispatch();
            // The list may have shrunk while events were handled; an empty list has no share.
            if (const int Now = Count(); Now > 0 && OnProgress)
                OnProgress(this, static_cast<int>(RoundHalfEven(100.0 / Now * i)));
            Dispatch();
        }
    } else {
        ReportBusFailure(T);
    }
    if (OnProgress)
        OnProgress(this, 100);
    if (OnEndRead)
        OnEndRead(this);
}

TLimits TSensorList::GetLimits(int Index) {
    const TSensorInfo* Item = Items(Index);
    if (!Item)
        return {FailedTemperature(0), FailedTemperature(0)};
    const TFamily* F = FindFamily(Item->Family(), Item->Values);
    if (F && F->Limits == TLimitFormat::None) // the chip keeps none
        return {FailedTemperature(errNotSupported), FailedTemperature(errNotSupported)};
    const int Status = Item->Values[tvStatus];
    // Limits no scratchpad read has brought are unknown, not 0 degrees.
    if (!Item->LimitsKnown) {
        const double Unknown = FailedTemperature(Status < 0 ? Status : 0);
        return {Unknown, Unknown};
    }
    if (Status >= 0 || Status == errSensorRead || Status == errSensorOn)
        return LimitsOf(Item->Values, TempFormat);
    return {FailedTemperature(Status), FailedTemperature(Status)};
}

void TSensorList::SetLimits(int Index, TLimits Limits) {
    const TLimits Celsius{ToCelsius(TempFormat, Limits.first),
                          ToCelsius(TempFormat, Limits.second)};
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return;
    WriteLimits(Item, Celsius);
    ReadScratchpad(Item);
    if (OnChange)
        OnChange(this, Item);
}

int TSensorList::WriteLimits(TSensorInfo* Item, TLimits Celsius) {
    if (!Item)
        return -1000;
    const TFamily* F = FindFamily(Item->Family(), Item->Values);
    if (!F || F->Limits == TLimitFormat::None)
        return errNotSupported; // the chip keeps no alarm limits
    int R = SelectRom(BusState, *Item);
    const uint8_t Th = LimitByte(Celsius.first);
    const uint8_t Tl = LimitByte(Celsius.second);
    if (R == 1)
        R = Access(BusState);
    if (R == 1 && TouchByte(0x4E) > 127)
        R = errLimitsNotWritten;
    if (R > 0) {
        TouchByte(Th);
        TouchByte(Tl);
        if (F->ConfigByte)
            TouchByte(0x7F);
    }
    if (R == 1)
        R = Access(BusState);
    if (R == 1 && TouchByte(0x48) > 127)
        return errLimitsNotWritten;
    return R;
}

TAlarmType TSensorList::CheckAlarm(int Index) {
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return atError;
    TAlarmType Result;
    if (Item->Values[tvStatus] < 0) {
        Result = atError;
    } else if (!Item->Enabled) {
        Result = atOff;
    } else if (Item->Values[tvStatus] == 0 || !Item->LimitsKnown) {
        // Never read: the empty record would compare 0 degrees with limits of 0 as an alarm.
        Result = atError;
    } else {
        const int A = FamilyAlarm(Item->Family(), Item->Values);
        Result = A < 0 ? atLow : A > 0 ? atHigh : atNormal;
    }
    if (OnAlarm)
        OnAlarm(this, Item, Result);
    return Result;
}

bool TSensorList::DetectChange(TSensorInfo* Item) {
    if (!Item || Item->Values.size() < SensorValueCount ||
        Item->LastValues.size() < SensorValueCount)
        return false;
    const auto& V = Item->Values;
    const auto& L = Item->LastValues;
    const bool Same = V[0] == L[0] && V[1] == L[1] && V[6] == L[6] && V[7] == L[7] &&
                      (V[tvStatus] == L[tvStatus] || V[tvStatus] >= 0);
    Item->Values[tvChanged] = Same ? 0 : 1;
    Dispatch();
    Item->LastValues = Item->Values;
    return !Same;
}

void TSensorList::WriteLog(TSensorInfo* Item, bool OnlyIfChanged) {
    if (!Session || !Item)
        return;
    TSensorLog* Log = Session->GetSensorLog();
    if (!Log || !Log->GetOpen())
        return;
    if (OnlyIfChanged) {
        DetectChange(Item);
        if (Item->Values[tvChanged] <= 0)
            return;
    }
    Log->WriteRecord(*Item);
}

void TSensorList::ClearHistory() {
    for (auto& Item : List)
        for (size_t i = 0; i < SensorValueCount && i < Item->LastValues.size(); ++i)
            Item->LastValues[i] = 0;
}

// ---- list file ----

int TSensorList::SaveToFile(const std::string& FileName, std::string* Error) {
    const int R = WriteListFile(
        FileName, List, [](const TSensorInfo& Item) -> uint8_t { return Item.Enabled; }, Error);
    if (R == 0 && OnSaveFile)
        OnSaveFile(this);
    return R;
}

int TSensorList::LoadFromFile(const std::string& FileName) {
    const int Loaded = LoadRecords(FileName, [this](const TListRecord& R) -> TSensorInfo& {
        TSensorInfo& Item = AppendSensor(R.ROM);
        Item.Enabled = R.Flag != 0;
        return Item;
    });
    if (Loaded >= 0 && OnLoadFile)
        OnLoadFile(this);
    return Loaded;
}

} // namespace vantrel::devices
