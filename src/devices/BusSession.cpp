#include "devices/BusSession.h"

#include <cstdio>

namespace vantrel::devices {

namespace {
struct TAdapterInfo {
    int PortType;
    const char* PortFormat;
    const char* Name;
};

const TAdapterInfo& InfoOf(TDriver Driver) {
    static const TAdapterInfo Table[] = {
        {ptDS9097E, "COM%d", "DS9097E"},
        {ptDS1410E, "LPT%d", "DS1410E"},
        {ptDS9097U, "COM%d", "DS9097U"},
        {ptDS1490, "USB%d", "DS1490"},
        {ptW1, "W1%d", "W1"},
    };
    const int Index = Driver >= drvDS9097E && Driver <= drvW1 ? Driver : drvDS9097E;
    return Table[Index];
}
} // namespace

int TmexPortType(TDriver Driver) {
    return InfoOf(Driver).PortType;
}

int CheckSession(const TBusSession* Session) {
    if (!Session || !Session->GetActive())
        return errSessionNotValid;
    const int Valid = Session->Interface().TMValidSession(Session->Handle());
    return Valid == 0 ? errSessionNotValid : Valid;
}

TBusSession::TBusSession(TBusApi& Interface) : Api(Interface) {}

TBusSession::~TBusSession() {
    Destroying = true;
    Close();
}

void TBusSession::SetActive(bool Value) {
    if (!Value) {
        Deactivate();
        return;
    }
    if (Open()) {
        Active = true;
        if (SensorLog)
            SensorLog->SetSession_Handle(SessionHandle);
        if (OnInit)
            OnInit(this);
        return;
    }
    Active = false;
    if (SensorLog)
        SensorLog->SetSession_Handle(-1);
    const int Code = Result;
    if (OnError)
        OnError(this, nullptr, Code, Explain(Code));
}

std::string TBusSession::Explain(int Code) const {
    std::string Text = ErrorText(Code);
    const std::string Reason = LastReason();
    if (!Reason.empty())
        Text += " (" + PortName() + ": " + Reason + ")";
    else if (Code == errPortNotAvailable || Code == errNoDriver || Code == errNotPresent ||
             Code == errShorted)
        Text += " (" + PortName() + ")";
    return Text;
}

void TBusSession::Deactivate() {
    Close();
    if (SensorLog)
        SensorLog->SetSession_Handle(-1);
    Active = false;
}

void TBusSession::SetPortNum(int32_t Value) {
    if (Value < 0 || Value > 4)
        return;
    PortNum = Value;
    Deactivate();
}

void TBusSession::SetPortType(TDriver Value) {
    PortType = Value;
    Deactivate();
}

void TBusSession::SetSensorLog(TSensorLog* Log) {
    SensorLog = Log;
    if (SensorLog)
        SensorLog->SetSession_Handle(SessionHandle);
}

std::string TBusSession::Driver() const {
    return Active ? Api.TMGetTypeVersion(TmexPortType(PortType)).substr(0, 1001) : std::string();
}

std::string TBusSession::PortName() const {
    char Text[32];
    std::snprintf(Text, sizeof Text, InfoOf(PortType).PortFormat, PortNum);
    return Text;
}

std::string TBusSession::AdapterName() const {
    return InfoOf(PortType).Name;
}

bool TBusSession::Open() {
    Close();
    if (OnBeforeInit)
        OnBeforeInit(this);
    const int32_t H = Api.TMExtendedStartSession(PortNum, TmexPortType(PortType));
    if (H <= 0) {
        Result = H == 0 ? errPortNotAvailable : H;
        return false;
    }
    SessionHandle = H;
    auto Fail = [this](int Code) {
        Api.TMEndSession(SessionHandle);
        SessionHandle = -1;
        Result = Code;
        return false;
    };
    const int S = Api.TMSetup(SessionHandle);
    if (S != 1)
        return Fail(S == 2   ? errShorted
                    : S == 3 ? errNotPresent
                    : S == 4 ? errNotSupported
                             : errGeneral);
    const int R = Api.TMTouchReset(SessionHandle);
    if (R != 1 && R != 2)
        return Fail(R == 0   ? errNotPresent
                    : R == 3 ? errShorted
                    : R == 5 ? errNotSupported
                             : errGeneral);
    Result = 0;
    return true;
}

void TBusSession::Close() {
    if (OnBeforeDeInit)
        OnBeforeDeInit(this);
    Api.TMEndSession(SessionHandle);
    SessionHandle = -1;
    if (!Destroying && OnDeInit)
        OnDeInit(this);
}

} // namespace vantrel::devices
