#pragma once
// The temperature sensors (DS1820/DS18S20, family 0x10, and DS18B20, family 0x28): the list,
// the search, conversions, scratchpad reads with CRC check, alarm limits, change detection and
// handing readings to the data log. All bus work goes through the session's 1-Wire interface;
// every wait and every pause for events goes through the event pump, so the user interface stays
// live and tests run on a virtual clock.

#include "devices/BusSession.h"
#include "devices/DeviceList.h"
#include "platform/EventPump.h"

#include <random>
#include <string>
#include <utility>

namespace vantrel::devices {

using TLimits = std::pair<double, double>; // (TH, TL)

class TSensorList : public TNumberedList {
public:
    explicit TSensorList(platform::TEventPump& Pump);
    ~TSensorList() override;
    TSensorList(const TSensorList&) = delete;
    TSensorList& operator=(const TSensorList&) = delete;

    // ---- list ----
    // Fires OnDeleteSensor while the record still exists, then destroys it.
    bool Delete(int Index);
    bool Remove(TSensorInfo* Item) { return Delete(IndexOf(Item)); }
    // Null when the ROM is already in the list.
    TSensorInfo* AddSensor(const TRom& Rom);
    // Number of sensors added, or a negative result code; Total counts every sensor met.
    int Search(int& Total);
    int CheckSession() const { return devices::CheckSession(Session); }

    // ---- conversion and reading ----
    void Wait(uint32_t Milliseconds);
    int Convert(int Index);
    void ConvertAll();
    int ReadScratchpad(TSensorInfo* Item);
    double ReadTemperature(int Index);
    void ReadAll();
    // (TH, TL) in the list's scale; a failed reading (-1000 or below) for both while the sensor
    // is in error or no read has brought its limits yet.
    TLimits GetLimits(int Index);
    void SetLimits(int Index, TLimits Limits);
    // Limits in Celsius; the result code of the write.
    int WriteLimits(TSensorInfo* Item, TLimits Celsius);
    // atError for a sensor without a valid reading, never read included.
    TAlarmType CheckAlarm(int Index);
    bool DetectChange(TSensorInfo* Item);
    void WriteLog(TSensorInfo* Item, bool OnlyIfChanged);
    void ClearHistory();

    // ---- list file ----
    // 0, or -1 with the file and the reason in Error (if given).
    int SaveToFile(const std::string& FileName, std::string* Error = nullptr);
    int LoadFromFile(const std::string& FileName);

    // ---- properties ----
    TBusSession* GetSession() const { return Session; }
    void SetSession(TBusSession* Value) { Session = Value; }
    TTempFormat GetTempFormat() const { return TempFormat; }
    void SetTempFormat(TTempFormat Value) { TempFormat = Value; }
    bool GetHighResolution() const { return HighResolution; }
    void SetHighResolution(bool Value) { HighResolution = Value; }
    bool GetEmulation() const { return Emulation; }
    void SetEmulation(bool Value) { Emulation = Value; }
    bool GetSkipFamily() const { return SkipFamily; }
    void SetSkipFamily(bool Value) { SkipFamily = Value; }
    uint32_t GetTimeConv() const { return TimeConv; }
    void SetTimeConv(uint32_t Value) { TimeConv = Value; }
    // How often a scratchpad read that failed its CRC, or that gave the power-on value after a
    // conversion was started, is made again before the reading counts as failed.
    int GetReadRetries() const { return ReadRetries; }
    void SetReadRetries(int Value) { ReadRetries = Value < 0 ? 0 : Value; }
    // The reset result behind the last bus failure reported to the session: 0 when no device
    // answered, 3 when the bus was shorted, else the adapter's error code. Both are reported
    // with one code, yet the health counters tell them apart.
    int LastBusReset() const { return BusReset; }

    TErrorEvent OnError;
    TSensorEvent OnAddSensor, OnConvert, OnChange, OnDeleteSensor;
    TNotifyEvent OnBeginConvert, OnEndConvert, OnBeginRead, OnEndRead;
    TNotifyEvent OnSaveFile, OnLoadFile, OnSearchStart;
    TAlarmEvent OnAlarm;
    TTempEvent OnTemperature;
    TEndSearchEvent OnSearchEnd;
    TSearchNextEvent OnSearchNext;
    TProgressEvent OnProgress;

private:
    // Appends a numbered sensor without looking for its ROM in the list.
    TSensorInfo& AppendSensor(const TRom& Rom);
    bool IsEmulated(const TSensorInfo& Item) const { return Emulation && Item.ROM[7] == 0; }
    int32_t Handle() const { return Session ? Session->Handle() : -1; }
    int SelectRom(TMState& State, const TSensorInfo& Item);
    int16_t TouchByte(int Byte);
    int Access(TMState& State);
    TSensorInfo* AddFound(TMState& State);
    int CreateEmulated(bool& Cancelled);
    // Addresses the sensor, starts its conversion and waits the conversion time.
    int StartConversion(TSensorInfo& Item);
    // One scratchpad transfer into D; a negative code when the sensor did not answer or the
    // block is not a valid scratchpad.
    int ReadBlock(TSensorInfo& Item, std::array<int16_t, 10>& D, bool& CrcFailed);
    int ProcessScratchpad(TSensorInfo& Item, std::array<int16_t, 10>& D);
    void Report(TSensorInfo* Item, int Code);
    void ReportBusFailure(int Reset);
    void Dispatch() { Pump.Dispatch(); }

    platform::TEventPump& Pump;
    TBusSession* Session = nullptr;
    TTempFormat TempFormat = tfCelsius;
    bool HighResolution = true;
    bool Emulation = false;
    bool SkipFamily = false;
    uint32_t TimeConv = 750;
    int ReadRetries = 2;
    int BusReset = 1;
    bool Destroying = false;
    TMState BusState;
    std::mt19937 Random;
};

} // namespace vantrel::devices
