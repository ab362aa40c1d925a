#pragma once
// The connection to the 1-Wire network: starts and ends the session on the chosen adapter and
// port, holds the handle the device lists use, hands it to the data log, and reports connection
// failures through OnError.

#include "devices/BusApi.h"
#include "devices/DeviceRecord.h"
#include "devices/SensorLog.h"

#include <string>

namespace vantrel::devices {

class TBusSession : public TComponent {
public:
    explicit TBusSession(TBusApi& Api);
    ~TBusSession() override;
    TBusSession(const TBusSession&) = delete;
    TBusSession& operator=(const TBusSession&) = delete;

    bool GetActive() const { return Active; }
    // true: (re)open and report a failure through OnError (with Explain's text); false: close.
    void SetActive(bool Value);
    int32_t GetPortNum() const { return PortNum; }
    // 0..4 is stored and deactivates the session; anything else is ignored.
    void SetPortNum(int32_t Value);
    TDriver GetPortType() const { return PortType; }
    void SetPortType(TDriver Value);
    TSensorLog* GetSensorLog() const { return SensorLog; }
    void SetSensorLog(TSensorLog* Log);

    int32_t Handle() const { return SessionHandle; }
    // The driver's own description while active, else empty.
    std::string Driver() const;
    std::string PortName() const;
    std::string AdapterName() const;
    // Result code of the last failed activation (0 after a success) and the system's reason.
    int LastResult() const { return Result; }
    std::string LastReason() const { return Api.LastReason(); }
    // The program's text for a result code with the port and the system's reason where the
    // adapter gave one: "Port not available (COM1: /dev/ttyS0: No such file or directory)".
    std::string Explain(int Code) const;

    bool Open();
    void Close();

    TBusApi& Interface() const { return Api; }

    TNotifyEvent OnDeInit, OnBeforeDeInit, OnInit, OnBeforeInit;
    TErrorEvent OnError;

private:
    void Deactivate();

    TBusApi& Api;
    bool Active = false;
    int32_t PortNum = 1;
    TDriver PortType = drvDS9097E;
    int32_t SessionHandle = -1;
    TSensorLog* SensorLog = nullptr;
    int Result = 0;
    bool Destroying = false;
};

// The interface's port type of an adapter.
int TmexPortType(TDriver Driver);
// Validity check the device lists run before bus work: 1 = valid, else -200 or the interface's
// own result.
int CheckSession(const TBusSession* Session);

} // namespace vantrel::devices
