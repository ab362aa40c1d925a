#pragma once
// The window program's clock and wait: waiting runs a local event loop that a timer ends, so the
// window stays live and a wait costs no CPU.

#include "platform/EventPump.h"

#include <QElapsedTimer>

namespace vantrel::app {

class TQtEventPump : public platform::TEventPump {
public:
    TQtEventPump();
    void Dispatch() override;
    void WaitFor(uint32_t Ms) override;
    uint32_t TickCount() const override;
    double Now() const override;

private:
    QElapsedTimer Clock;
};

} // namespace vantrel::app
