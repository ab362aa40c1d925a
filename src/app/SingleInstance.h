#pragma once
// One running copy per user: the first copy listens on a local socket named after the user; a
// second start connects, asks the first to bring its window to the front and ends at once.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vantrel::app {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Name: the socket name, "Vantrel-<user>" unless given (tests give their own).
    explicit TSingleInstance(QString Name = QString(), QObject* Parent = nullptr);
    // True when this is the first copy (it now listens); false when another copy runs and has
    // been asked to show itself.
    bool Claim();
    static QString DefaultName();

signals:
    // Another start asked this copy to bring its window to the front.
    void Activate();

private:
    QString Name;
    QLocalServer Server;
};

} // namespace vantrel::app
