#include "app/QtEventPump.h"

#include "platform/DateTime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace vantrel::app {

TQtEventPump::TQtEventPump() {
    Clock.start();
}

void TQtEventPump::Dispatch() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtEventPump::WaitFor(uint32_t Ms) {
    if (Ms == 0) {
        Dispatch();
        return;
    }
    const qint64 Start = Clock.elapsed();
    QEventLoop Loop;
    QTimer Timer;
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Timer.start(static_cast<int>(std::min<uint32_t>(Ms, INT32_MAX)));
    if (Loop.exec() != 0 || QCoreApplication::closingDown()) {
        // The application is ending and event loops no longer run: sleep out the rest instead
        // of returning at once, so no caller spins on the clock.
        const qint64 Left = static_cast<qint64>(Ms) - (Clock.elapsed() - Start);
        if (Left > 0)
            QThread::msleep(static_cast<unsigned long>(Left));
    }
}

uint32_t TQtEventPump::TickCount() const {
    return static_cast<uint32_t>(Clock.elapsed());
}

double TQtEventPump::Now() const {
    return platform::DateTimeFromSystem(std::chrono::system_clock::now());
}

} // namespace vantrel::app
