#include "app/crunoinstancechannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

constexpr QByteArrayView kRaise = "RUNO/1 raise\n";
constexpr QByteArrayView kOpen = "RUNO/1 open ";
// A client that has not said its line by then is dropped.
constexpr int kReadTimeoutMs = 5000;

// The user id at the other end of a connected local socket, or none when it can't be told.
std::optional<uid_t> PeerUser(qintptr descriptor) {
  if (descriptor < 0) return std::nullopt;
#if defined(SO_PEERCRED)
  struct ucred credentials = {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::nullopt;
  return credentials.uid;
#else
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(static_cast<int>(descriptor), &user, &group) != 0) return std::nullopt;
  return user;
#endif
}

bool IsOwnUser(const QLocalSocket& socket) {
  const std::optional<uid_t> peer = PeerUser(socket.socketDescriptor());
  return peer && *peer == ::geteuid();
}

}  // namespace

CRUNOInstanceChannel::CRUNOInstanceChannel(QObject* parent) : QObject(parent) {}

CRUNOInstanceChannel::~CRUNOInstanceChannel() {
  // The socket goes with the copy that made it, so a later start finds no stale one.
  if (m_pServer) m_pServer->close();
}

QString CRUNOInstanceChannel::SocketPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  // The user's own folder, closed to everyone else (lstat: a link is not the folder).
  struct stat info = {};
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return {};
  return QDir(folder).filePath(QString::fromLatin1(kSocketName));
}

bool CRUNOInstanceChannel::Listen(Handler handler) {
  const QString path = SocketPath();
  if (path.isEmpty()) return false;
  m_handler = std::move(handler);
  m_pServer = std::make_unique<QLocalServer>();
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left behind by a copy that crashed: this copy holds the lock, so it is nobody's.
  QLocalServer::removeServer(path);
  if (!m_pServer->listen(path)) {
    m_pServer.reset();
    return false;
  }
  connect(m_pServer.get(), &QLocalServer::newConnection, this, &CRUNOInstanceChannel::OnConnection);
  return true;
}

bool CRUNOInstanceChannel::IsListening() const { return m_pServer && m_pServer->isListening(); }

void CRUNOInstanceChannel::OnConnection() {
  while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!IsOwnUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    // What came before the connection was taken is there already.
    if (socket->bytesAvailable()) OnReadable(socket);
  }
}

void CRUNOInstanceChannel::OnReadable(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // Too long to be a request: dropped without reading on.
    if (socket->bytesAvailable() > kMaxMessage) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kMaxMessage + 1);
  // One request per connection.
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  socket->disconnectFromServer();
  const std::optional<QString> path = Decode(line);
  if (path && m_handler) m_handler(*path);
}

QByteArray CRUNOInstanceChannel::Encode(const QString& path) {
  if (path.isEmpty()) return kRaise.toByteArray();
  return kOpen.toByteArray() + path.toUtf8().toBase64() + '\n';
}

std::optional<QString> CRUNOInstanceChannel::Decode(const QByteArray& line) {
  if (line.size() > kMaxMessage || !line.endsWith('\n')) return std::nullopt;
  if (line == kRaise) return QString();
  if (!line.startsWith(kOpen)) return std::nullopt;
  const QByteArray encoded = line.mid(kOpen.size(), line.size() - kOpen.size() - 1);
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.contains('\0')) return std::nullopt;
  const QString path = QString::fromUtf8(decoded.decoded);
  // Only a whole path: the other copy made it absolute against its own folder.
  if (!QFileInfo(path).isAbsolute() || path.toUtf8() != decoded.decoded) return std::nullopt;
  return path;
}

bool CRUNOInstanceChannel::Send(const QString& path, int waitMs) {
  const QString socketPath = SocketPath();
  if (socketPath.isEmpty()) return false;
  const QByteArray message = Encode(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath());
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
      // The running copy must be this user's too, never a stranger's socket at the path.
      if (!IsOwnUser(socket)) return false;
      socket.write(message);
      bool written = true;
      while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
      socket.disconnectFromServer();
      return written;
    }
    // The running copy may not be listening yet: it is starting.
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}
