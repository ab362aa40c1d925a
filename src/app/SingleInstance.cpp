#include "app/SingleInstance.h"

#include <QLocalSocket>

#include <unistd.h>

namespace vantrel::app {

TSingleInstance::TSingleInstance(QString N, QObject* Parent)
    : QObject(Parent), Name(N.isEmpty() ? DefaultName() : std::move(N)) {
    connect(&Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* S = Server.nextPendingConnection()) {
            connect(S, &QLocalSocket::readyRead, this, [this, S] {
                if (S->readAll().contains("raise"))
                    emit Activate();
                S->disconnectFromServer();
            });
            connect(S, &QLocalSocket::disconnected, S, &QObject::deleteLater);
        }
    });
}

QString TSingleInstance::DefaultName() {
    return QStringLiteral("Vantrel-%1").arg(static_cast<qulonglong>(::getuid()));
}

bool TSingleInstance::Claim() {
    {
        QLocalSocket Other;
        Other.connectToServer(Name);
        if (Other.waitForConnected(1000)) {
            Other.write("raise\n");
            Other.waitForBytesWritten(1000);
            Other.waitForDisconnected(500);
            return false;
        }
    }
    // Nobody answered: a socket left by a copy that crashed is stale.
    Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server.listen(Name)) {
        QLocalServer::removeServer(Name);
        Server.listen(Name);
    }
    return true;
}

} // namespace vantrel::app
