#pragma once
// One running copy per user and data folder: the first copy listens on a local socket; a second
// start connects, asks the first to bring its window to the front and ends at once.
//
// The socket lives in the user's private runtime folder ($XDG_RUNTIME_DIR, else a folder of
// the user's own under the temporary folder), is named after the data folder's canonical path
// (so "D", "D/" and a link to D are one folder), and both sides check that the other end is
// the same user: nobody else can make a copy end or raise its window.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vantrel::app {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Name: the socket name or path (see NameFor).
    explicit TSingleInstance(QString Name, QObject* Parent = nullptr);
    // True when this is the first copy (it now listens); false when another copy of this user
    // runs and has been asked to show itself.
    bool Claim();
    // The socket path for a data folder.
    static QString NameFor(const QString& DataDir);

signals:
    // Another start asked this copy to bring its window to the front.
    void Activate();

private:
    QString Name;
    QLocalServer Server;
};

} // namespace vantrel::app
