/*
 * Edits the sensor, switch and port lists together, so that references between them stay right:
 * sensors point at actuator records, while switches name sensors by position. Loading fills all
 * three lists and then rebuilds those pointers; deleting first clears or shifts what refers to the
 * record and then destroys it. A search borrows the lists' event handlers for its duration.
 * Replacing a sensor tries the new chip on a separate record and touches the listed one after the
 * last check has passed.
 */
#include "devices/DeviceListService.h"

#include "devices/ActuatorLinks.h"
#include "devices/Family.h"
#include "devices/ListFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

#include <optional>

namespace vantrel::devices {

namespace {

// The longest conversion: at full resolution.
constexpr uint32_t SearchConversionTime = 750;

// Returns a reference, so callers change the setting in place; Index must lie inside Settings, as
// nothing checks it here.
int32_t& Word(TSensorInfo& Item, int Index) {
    return Item.Settings[static_cast<size_t>(Index)];
}

// Hands a list's search events to the service for one search and gives the owner's handlers back
// afterwards, whether the search ended, was cancelled or failed.
template <class TList> class TSearchHandlers {
public:
    explicit TSearchHandlers(TList& List)
        : List(List), Add(List.OnAddSensor), Next(List.OnSearchNext), End(List.OnSearchEnd) {}
    ~TSearchHandlers() {
        List.OnAddSensor = Add;
        List.OnSearchNext = Next;
        List.OnSearchEnd = End;
    }
    TSearchHandlers(const TSearchHandlers&) = delete;
    TSearchHandlers& operator=(const TSearchHandlers&) = delete;

private:
    TList& List;
    TSensorEvent Add;
    TSearchNextEvent Next;
    TEndSearchEvent End;
};

} // namespace

bool IsSensor(const TSensorInfo& Item) {
    return IsThermometerFamily(Item.Family());
}

TListFiles ListFilesIn(const std::string& Folder) {
    // An empty folder gives bare file names; data and data/ both give data/temp_lst.dat.
    const std::string P = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
    return {P + "temp_lst.dat", P + "Sw_lst.dat", P + "Port_lst.dat"};
}

TDeviceListService::TDeviceListService(TSensorList& Sensors, TSwitchList& Switches,
                                       TPortList& Ports)
    : SensorLst(Sensors), SwitchLst(Switches), PortLst(Ports) {}

void TDeviceListService::Journal(int Message, const std::string& Extra) const {
    if (OnJournal)
        OnJournal(Message, Extra);
}

// ---- files ----

void TDeviceListService::Load(const TListFiles& Files) {
    SensorLst.LoadFromFile(Files.Sensors);
    SwitchLst.LoadFromFile(Files.Switches);
    PortLst.LoadFromFile(Files.Ports);
    // Chart series are made afresh on every start: a stored series number means nothing.
    for (int I = 0; I < SensorLst.Count(); ++I) {
        int32_t& Series = Word(*SensorLst.Items(I), swSeriesIndex);
        if (Series != seriesNone && Series != seriesOffChart)
            Series = seriesOffChart;
    }
    // Needs all three lists in memory, since a sensor's link can point at a switch or a port.
    RebuildLinks();
}

std::vector<std::string> TDeviceListService::Save(const TListFiles& Files) {
    std::vector<std::string> Failed;
    // Each failure is copied out before the next save reuses Error, and a failed file does not
    // keep the others from being written.
    std::string Error;
    if (SensorLst.SaveToFile(Files.Sensors, &Error) != 0)
        Failed.push_back(Error);
    if (SwitchLst.SaveToFile(Files.Switches, &Error) != 0)
        Failed.push_back(Error);
    if (PortLst.SaveToFile(Files.Ports, &Error) != 0)
        Failed.push_back(Error);
    return Failed;
}

void TDeviceListService::RebuildLinks() {
    ClearActuators(SensorLst);
    RebuildActuators(SensorLst, SwitchLst, PortLst);
}

// ---- new devices and the search ----

void TDeviceListService::PrepareNewSensor(TSensorInfo& Item) const {
    Word(Item, swSeriesIndex) = seriesOffChart;
    Word(Item, 2) = -1;
    Word(Item, swOptions) = optAll;
    Item.Enabled = true;
    // Item is in the list already when it is counted, so 1 means it is the first.
    if (SensorLst.Count() == 1)
        Word(Item, swDisplay) = dispStatusBar;
}

void TDeviceListService::PrepareNewSwitch(TSensorInfo& Item) {
    // -1 stands for no owner; real owners are 1-based sensor positions.
    Word(Item, swMaxOwner) = -1;
    Word(Item, swMinOwner) = -1;
}

TSearchCounts TDeviceListService::Search(const std::function<bool(int Found)>& OnNext) {
    TSearchCounts Counts;
    int Found = 0;
    bool Stopped = false;
    // Both searches share this step. Found runs on across them: after 3 switch events the first
    // sensor event reports 4. A full list cancels its own search, whereas Stopped stays set and
    // also skips the sensors.
    auto Next = [&](const TDeviceList& List, bool& Cancelled) {
        ++Found;
        if (OnNext && !OnNext(Found))
            Stopped = true;
        if (List.Count() >= MaxDevices || Stopped)
            Cancelled = true;
    };
    {
        TSearchHandlers<TSwitchList> Own(SwitchLst);
        SwitchLst.OnAddSensor = [](TComponent*, TSensorInfo* Item) { PrepareNewSwitch(*Item); };
        SwitchLst.OnSearchNext = [&](TComponent*, bool& Cancelled) { Next(SwitchLst, Cancelled); };
        SwitchLst.OnSearchEnd = nullptr;
        Counts.SwitchesAdded = SwitchLst.Search(Counts.SwitchesFound);
    }
    if (Counts.SwitchesAdded > 0)
        Journal(ljSwitchesAdded, std::to_string(Counts.SwitchesAdded));
    if (Stopped)
        return Counts;
    {
        TSearchHandlers<TSensorList> Own(SensorLst);
        SensorLst.OnAddSensor = [this](TComponent*, TSensorInfo* Item) { PrepareNewSensor(*Item); };
        SensorLst.OnSearchNext = [&](TComponent*, bool& Cancelled) { Next(SensorLst, Cancelled); };
        SensorLst.OnSearchEnd = nullptr;
        Counts.SensorsAdded = SensorLst.Search(Counts.SensorsFound);
    }
    if (Counts.SensorsAdded > 0) {
        // The conversion waits the set time; a new sensor may still be at full resolution,
        // which takes longer.
        SensorLst.ConvertAll();
        // Tops the wait up to 750 ms: with a set time of 200 another 550 are waited. The test also
        // keeps the difference from dropping below zero.
        if (SensorLst.GetTimeConv() < SearchConversionTime)
            SensorLst.Wait(SearchConversionTime - SensorLst.GetTimeConv());
        // Must follow the wait, as reading sooner could fetch an unfinished conversion.
        SensorLst.ReadAll();
        Journal(ljSensorsAdded, std::to_string(Counts.SensorsAdded));
    }
    return Counts;
}

// ---- names ----

bool TDeviceListService::IsEditable(const TSensorInfo& Item) const {
    // Positions 0 to 2 hold the parallel ports; an unlisted port yields -1 and is refused by the
    // same test.
    if (Item.Family() == famPort)
        return PortLst.IndexOf(&Item) >= 3;
    return IsSensor(Item) ? SensorLst.IndexOf(&Item) >= 0 : SwitchLst.IndexOf(&Item) >= 0;
}

TRenameResult TDeviceListService::Rename(TSensorInfo& Item, const std::string& Name) {
    // Blank and duplicate tests use the trimmed text; length and character tests use Name, because
    // that is what gets stored.
    const std::string Trimmed = platform::Trim(Name);
    if (!IsEditable(Item))
        return TRenameResult::Unchanged;
    if (Trimmed.empty())
        return TRenameResult::Blank;
    // Refused rather than cut or garbled when the lists are saved.
    if (platform::CharCount(Name) > ListNameMax)
        return TRenameResult::TooLong;
    if (!platform::FitsCp1251(Name))
        return TRenameResult::Unstorable;
    int Other = -1;
    int Message = ljSensorRenamed;
    if (Item.Family() == famDS2405) {
        Other = SwitchLst.IndexOfName(Trimmed, Trimmed);
        // Finding the record itself is no clash, so pump can be renamed to Pump.
        Other = Other == SwitchLst.IndexOf(&Item) ? -1 : Other;
        Message = ljSwitchRenamed;
    } else if (Item.Family() == famPort) {
        Other = PortLst.IndexOfName(Trimmed);
        Other = Other == PortLst.IndexOf(&Item) ? -1 : Other;
        Message = ljPortRenamed;
    } else {
        Other = SensorLst.IndexOfName(Trimmed, Trimmed);
        Other = Other == SensorLst.IndexOf(&Item) ? -1 : Other;
    }
    if (Other >= 0)
        return TRenameResult::Taken;
    if (Trimmed == Item.Name)
        return TRenameResult::Unchanged;
    // Written before the assignment, while the old name is still there.
    Journal(Message, Item.Name + " -> " + Name);
    Item.Name = Name;
    return TRenameResult::Renamed;
}

// ---- delete, clear, add port ----

bool TDeviceListService::Delete(TSensorInfo& Item) {
    // DeleteSwitch and DeleteSensor rely on this test: they use the record's position without
    // checking it for -1.
    if (!IsEditable(Item))
        return false;
    if (Item.Family() == famDS2405)
        DeleteSwitch(Item);
    else if (Item.Family() == famPort)
        DeletePort(Item);
    else
        DeleteSensor(Item);
    return true;
}

void TDeviceListService::DeleteSwitch(TSensorInfo& Item) {
    // Copied because the record is gone by the time the journal is written.
    const std::string Name = Item.Name;
    for (int I = 0; I < SensorLst.Count(); ++I) {
        TSensorInfo& S = *SensorLst.Items(I);
        for (auto [Ref, Action] : {std::pair{&TSensorInfo::MaxActuator, swMaxAction},
                                   std::pair{&TSensorInfo::MinActuator, swMinAction}}) {
            if (S.*Ref != &Item)
                continue;
            if (Word(S, Action) == 1)
                Word(S, Action) = 0;
            S.*Ref = nullptr;
        }
    }
    const int Index = SwitchLst.IndexOf(&Item);
    // The switch is reached by its index, so it must be turned off before it leaves the list.
    SwitchLst.SetState(Index, false);
    SwitchLst.Delete(Index);
    Journal(ljSwitchDeleted, Name);
}

void TDeviceListService::DeleteSensor(TSensorInfo& Item) {
    const std::string Name = Item.Name;
    // Owners are 1-based positions in the sensor list.
    const int Position = SensorLst.IndexOf(&Item) + 1;
    for (int I = 0; I < SwitchLst.Count(); ++I) {
        for (int Index : {swMaxOwner, swMinOwner}) {
            // Deleting position 2 turns owner 2 into -1 and 3 into 2, while 1 stays. An unowned -1
            // passes both tests untouched, because Position is at least 1.
            int32_t& Owner = Word(*SwitchLst.Items(I), Index);
            if (Owner == Position)
                Owner = -1;
            else if (Owner > Position)
                --Owner;
        }
    }
    SensorLst.Remove(&Item);
    Journal(ljSensorDeleted, Name);
}

void TDeviceListService::DeletePort(TSensorInfo& Item) {
    const std::string Name = Item.Name;
    const int32_t Address = Word(Item, swAddress);
    for (int I = 0; I < SensorLst.Count(); ++I) {
        TSensorInfo& S = *SensorLst.Items(I);
        for (auto [Ref, Action] : {std::pair{&TSensorInfo::MaxActuator, swMaxAction},
                                   std::pair{&TSensorInfo::MinActuator, swMinAction}}) {
            int32_t& Code = Word(S, Action);
            // Code 128005 / 1000 gives address 128, so it belongs to that port. Codes 0 and 1 also
            // divide to 0; the second test keeps a port at address 0 from claiming them.
            if (Code / 1000 == Address && Code > 1) {
                if (DoPort)
                    DoPort(Code, false);
                Code = 0;
            }
            // Tested apart from the code, since a remaining pointer would dangle after Remove.
            if (S.*Ref == &Item)
                S.*Ref = nullptr;
        }
    }
    PortLst.Remove(&Item);
    Journal(ljPortDeleted, Name);
}

// ---- replacement ----

std::string ReplacementExtra(const std::string& Name, const std::string& OldId,
                             const std::string& NewId) {
    return Name + ": " + OldId + " -> " + NewId;
}

std::string ReplaceRefusal(TReplaceResult Result, const std::string& NewId) {
    switch (Result) {
    case TReplaceResult::Replaced:
        return {};
    case TReplaceResult::NotListed:
        return "the sensor to replace is not in the list";
    case TReplaceResult::NotThermometer:
        return NewId + " is no DS18S20/DS1820 or DS18B20 thermometer";
    case TReplaceResult::AlreadyListed:
        return NewId + " is in the device list already: the new sensor must be one that the "
                       "list does not hold";
    case TReplaceResult::NotAnswering:
        return NewId + " does not answer on the bus";
    case TReplaceResult::LimitsNotWritten:
        return ErrorText(errLimitsNotWritten) + " (" + NewId + ")";
    }
    return {};
}

// Works in three stages: checks that need no bus traffic, trials on the new chip through Probe,
// then the switch-over of Old. An early return leaves Old and Health as they were, though the new
// chip may already have been written to.
TReplaceResult TDeviceListService::Replace(TSensorInfo& Old, const TRom& New, TBusHealth* Health,
                                           bool* LimitsCarried) {
    if (LimitsCarried)
        *LimitsCarried = false;
    if (SensorLst.IndexOf(&Old) < 0)
        return TReplaceResult::NotListed;
    const int Family = New[0] & 0xFF;
    if (!IsThermometerFamily(Family))
        return TReplaceResult::NotThermometer;
    if (SensorLst.IndexOfROM(New) >= 0)
        return TReplaceResult::AlreadyListed;
    // The new sensor is read on its own before anything changes; a power-on value answers too.
    TSensorInfo Probe(New);
    Probe.Values.assign(SensorValueCount, 0);
    Probe.LastValues.assign(SensorValueCount, 0);
    // Runs before the limits are written and again after, so Probe ends with the latest reading.
    auto Answers = [&] {
        const int R = SensorLst.ReadScratchpad(&Probe);
        return R == 1 || R == errSensorRead;
    };
    if (!Answers())
        return TReplaceResult::NotAnswering;
    // The limits the old sensor holds: as read in this run, else as its history last saw them.
    std::optional<TLimits> Limits;
    // Limits read in this run win over the history. With neither source the new chip keeps its own
    // limits and the replacement still goes ahead.
    if (Old.LimitsKnown) {
        Limits = LimitsOf(Old.Values, tfCelsius);
    } else if (Health) {
        const auto It = Health->Sensors().find(Old.SerialID);
        if (It != Health->Sensors().end() && It->second.Limits)
            Limits = TLimits(It->second.Limits->first, It->second.Limits->second);
    }
    if (Limits) {
        // The write must return 1 and a fresh read must succeed before the limits count as
        // carried.
        if (SensorLst.WriteLimits(&Probe, *Limits) != 1 || !Answers())
            return TReplaceResult::LimitsNotWritten;
        if (LimitsCarried)
            *LimitsCarried = true;
    }
    // Needs both serials, so it comes before Old.SerialID is overwritten.
    if (Health)
        Health->Move(Old.SerialID, Probe.SerialID);
    // Identity and reading fields are taken over one by one; assigning the whole record would wipe
    // name, number and settings.
    Old.ROM = Probe.ROM;
    Old.SerialID = Probe.SerialID;
    Old.FamilySpec = Probe.FamilySpec;
    Old.Values = Probe.Values;
    Old.LastValues.assign(SensorValueCount, 0);
    Old.LastRead = Probe.LastRead;
    Old.ConversionStarted = false;
    Old.LimitsKnown = Probe.LimitsKnown;
    return TReplaceResult::Replaced;
}

std::vector<TRom> TDeviceListService::UnlistedSensors(platform::TEventPump& Pump,
                                                      int& Result) const {
    // Searches into a temporary list on the same session, so the sensor list stays unchanged.
    // Whatever that list holds is returned even if the search failed; check Result first.
    TSensorList Found(Pump);
    Found.SetSession(SensorLst.GetSession());
    int Total = 0;
    Result = Found.Search(Total);
    std::vector<TRom> Roms;
    for (int I = 0; I < Found.Count(); ++I)
        if (SensorLst.IndexOfROM(Found.Items(I)->ROM) < 0)
            Roms.push_back(Found.Items(I)->ROM);
    return Roms;
}

void TDeviceListService::Clear() {
    SensorLst.Clear();
    SwitchLst.Clear();
    PortLst.Reset();
}

TSensorInfo* TDeviceListService::AddPort() {
    // A null from AddPort moves on to the next address: with 128 taken, 129 becomes I/O Port_1.
    // Null comes back after 65535 has been refused as well.
    for (int32_t Address = 128; Address <= 0xFFFF; ++Address)
        if (TSensorInfo* Port =
                PortLst.AddPort("I/O Port_" + std::to_string(Address - 128), Address, 8))
            return Port;
    return nullptr;
}

} // namespace vantrel::devices
