#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::app {

namespace {

// Whether the process at the other end of a connected local socket runs as this user.
bool SameUser(qintptr Descriptor) {
    struct ucred Peer {};
    socklen_t Size = sizeof Peer;
    return Descriptor >= 0 &&
           getsockopt(static_cast<int>(Descriptor), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 &&
           Peer.uid == ::getuid();
}

// A folder only this user can enter: $XDG_RUNTIME_DIR, else one made for the user under the
// temporary folder (refused when someone else owns it or may enter it).
QString PrivateFolder() {
    const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty() && QFileInfo(Runtime).isDir())
        return Runtime;
    const QString Own =
        QDir::tempPath() + QStringLiteral("/vantrel-%1").arg(static_cast<qulonglong>(::getuid()));
    const QByteArray Path = QFile::encodeName(Own);
    ::mkdir(Path.constData(), 0700);
    struct stat St {};
    if (::lstat(Path.constData(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::getuid() ||
        (St.st_mode & 077) != 0)
        return QString();
    return Own;
}

} // namespace

TSingleInstance::TSingleInstance(QString N, QObject* Parent) : QObject(Parent), Name(std::move(N)) {
    connect(&Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* S = Server.nextPendingConnection()) {
            connect(S, &QLocalSocket::disconnected, S, &QObject::deleteLater);
            if (!SameUser(S->socketDescriptor())) {
                S->disconnectFromServer();
                continue;
            }
            connect(S, &QLocalSocket::readyRead, this, [this, S] {
                if (S->readAll().contains("raise"))
                    emit Activate();
                S->disconnectFromServer();
            });
        }
    });
}

QString TSingleInstance::NameFor(const QString& DataDir) {
    const QFileInfo Info(DataDir);
    const QString Canonical =
        Info.canonicalFilePath().isEmpty() ? Info.absoluteFilePath() : Info.canonicalFilePath();
    const QByteArray Hash =
        QCryptographicHash::hash(Canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString Folder = PrivateFolder();
    const QString Socket = QStringLiteral("vantrel-") + QString::fromLatin1(Hash);
    // Without a private folder the socket goes to Qt's default folder; the user checks still
    // hold there.
    return Folder.isEmpty() ? Socket : Folder + QLatin1Char('/') + Socket;
}

bool TSingleInstance::Claim() {
    {
        QLocalSocket Other;
        Other.connectToServer(Name);
        if (Other.waitForConnected(1000) && SameUser(Other.socketDescriptor())) {
            Other.write("raise\n");
            Other.waitForBytesWritten(1000);
            Other.waitForDisconnected(500);
            return false;
        }
    }
    // Nobody of ours answered: a socket left by a copy that crashed is stale.
    Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server.listen(Name)) {
        QLocalServer::removeServer(Name);
        Server.listen(Name);
    }
    return true;
}

} // namespace vantrel::app
