#include "devices/SwitchList.h"

#include "devices/ListFile.h"

#include <cstdio>

namespace vantrel::devices {

bool TSwitchList::Delete(int Index) {
    if (!Items(Index))
        return false;
    Erase(Index);
    return true;
}

TSensorInfo* TSwitchList::AddSwitch(const TRom& Rom) {
    return IndexOfROM(Rom) != -1 ? nullptr : &AppendSwitch(Rom);
}

TSensorInfo& TSwitchList::AppendSwitch(const TRom& Rom) {
    TSensorInfo& Item = AppendNumbered(Rom, famDS2405, SwitchValueCount);
    ReadState(&Item);
    return Item;
}

void TSwitchList::Report(TSensorInfo* Item, int Code) {
    LastError = Code;
    if (OnError)
        OnError(this, Item, Code, ErrorText(Code));
}

int TSwitchList::SelectRom(TMState& State, const TSensorInfo& Item) {
    try {
        TRom Rom = Item.ROM;
        return Session->Interface().TMRom(Handle(), State, Rom);
    } catch (...) {
        return errGeneral;
    }
}

void TSwitchList::ReadState(TSensorInfo* Item) {
    LastError = 0;
    if (!Item || Item->Values.empty())
        return;
    auto& V = Item->Values;
    const int C = CheckSession();
    V[svStatus] = static_cast<int16_t>(C);
    if (C <= 0) {
        Report(Item, C);
        return;
    }
    TBusApi& Api = Session->Interface();
    V[svStatus] = static_cast<int16_t>(SelectRom(ReadBuffer, *Item));
    Api.TMAutoOverDrive(Handle(), ReadBuffer, 1);
    if (V[svStatus] > 0)
        V[svStatus] = Api.TMStrongAccess(Handle(), ReadBuffer);
    if (V[svStatus] == 1) {
        V[svLevel] = Api.TMTouchByte(Handle(), 0xFF) != 0 ? 1 : 0;
        V[svState] = Api.TMStrongAlarmAccess(Handle(), ReadBuffer) == 1 ? 1 : 0;
        Api.TMGetFamilySpec(Handle(), ReadBuffer, Item->FamilySpec);
    } else {
        V[svStatus] = errSensorNotFound;
    }
    if (V[svStatus] < 1)
        Report(Item, V[svStatus]);
}

bool TSwitchList::GetState(int Index) {
    TSensorInfo* Item = Items(Index);
    ReadState(Item);
    return Item && !Item->Values.empty() && Item->Values[svStatus] > 0 && Item->Values[svState];
}

bool TSwitchList::GetLevel(int Index) {
    TSensorInfo* Item = Items(Index);
    ReadState(Item);
    return Item && !Item->Values.empty() && Item->Values[svStatus] > 0 && Item->Values[svLevel];
}

void TSwitchList::SetState(int Index, bool State) {
    TSensorInfo* Item = Items(Index);
    if (!Item)
        return;
    ReadState(Item);
    if (Item->Values.empty() || Item->Values[svStatus] < 1 || (Item->Values[svState] != 0) == State)
        return;
    LastError = 0;
    TBusApi& Api = Session->Interface();
    int R = SelectRom(SwitchBuffer, *Item);
    Api.TMAutoOverDrive(Handle(), SwitchBuffer, 1);
    if (R > 0)
        R = Api.TMAccess(Handle(), SwitchBuffer);
    Item->Values[svStatus] = static_cast<int16_t>(R);
    if (R < 1) {
        Report(Item, R);
        return;
    }
    if (OnChange)
        OnChange(this, State);
    if (OnSwitched)
        OnSwitched(this, Item, State);
}

TSensorInfo* TSwitchList::AddFound(TMState& State) {
    if (CheckSession() != 1)
        return nullptr;
    TRom Rom{};
    if (Session->Interface().TMRom(Handle(), State, Rom) != 1 || (Rom[0] & 0x7F) != famDS2405)
        return nullptr;
    TSensorInfo* Item = AddSwitch(Rom);
    if (Item) {
        Session->Interface().TMGetFamilySpec(Handle(), State, Item->FamilySpec);
        if (OnAddSensor)
            OnAddSensor(this, Item);
    }
    return Item;
}

int TSwitchList::Search(int& Total) {
    Total = 0;
    TMState State;
    int R = CheckSession();
    if (R == 1)
        R = Session->Interface().TMFamilySearchSetup(Handle(), State, famDS2405);
    int Added = R;
    if (R > 0) {
        TBusApi& Api = Session->Interface();
        Added = 0;
        bool Cancelled = false;
        if (OnSearchStart)
            OnSearchStart(this);
        int Next;
        while ((Next = Api.TMNext(Handle(), State)) == 1) {
            if (OnSearchNext)
                OnSearchNext(this, Cancelled);
            if (Cancelled)
                break;
            TRom Rom{};
            if (Api.TMRom(Handle(), State, Rom) == 1 && (Rom[0] & 0x7F) == famDS2405) {
                ++Total;
                // The cursor must stay on this device while it is added: the switch's first
                // read uses a buffer of its own.
                if (AddFound(State))
                    ++Added;
            }
        }
        if (Next < 0) // an adapter failure is no empty network
            Added = Next;
    }
    if (Added < 0)
        Report(nullptr, Added);
    else if (OnSearchEnd)
        OnSearchEnd(this, Total, Added);
    return Added;
}

int TSwitchList::SaveToFile(const std::string& FileName, std::string* Error) {
    const int R = WriteListFile(FileName, List, nullptr, Error);
    if (R == 0 && OnSaveFile)
        OnSaveFile(this);
    return R;
}

int TSwitchList::LoadFromFile(const std::string& FileName) {
    const int Loaded = LoadRecords(
        FileName, [this](const TListRecord& R) -> TSensorInfo& { return AppendSwitch(R.ROM); });
    if (Loaded >= 0 && OnLoadFile)
        OnLoadFile(this);
    return Loaded;
}

} // namespace vantrel::devices
