#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C) become a Qt signal on the window thread,
// so the program ends through its normal close path and loses nothing.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace vantrel::app {

class TUnixSignals : public QObject {
    Q_OBJECT
public:
    explicit TUnixSignals(QObject* Parent = nullptr);
    ~TUnixSignals() override;

signals:
    void Terminate(int Signal);

private:
    std::unique_ptr<QSocketNotifier> Notifier;
};

} // namespace vantrel::app
