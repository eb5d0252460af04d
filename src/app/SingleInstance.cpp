#include "app/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace {
// A request: the header line with the length of the path in bytes, then the
// path. The answer "OK\n" says that the running program took it.
constexpr char Magic[] = "GRADELUX-OPEN ";
constexpr qsizetype MaxRequest = 16 * 1024;
const QByteArray Answer = QByteArrayLiteral("OK\n");

// Only the user's own programs may hand over files: the runtime folder is
// private already, and the peer's user is checked as well.
bool PeerIsSameUser(qintptr descriptor) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return false;
  return peer.uid == geteuid();
}

bool WaitFor(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, milliseconds);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

// connect(2) to the socket: the descriptor, -1 when nobody listens there.
int ConnectTo(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

TSingleInstance::TSingleInstance(QObject* parent)
    : QObject(parent), Server_(new QLocalServer(this)) {
  Server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(Server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() { Server_->close(); }

QString TSingleInstance::SocketPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return folder + QStringLiteral("/gradelux.socket");
}

bool TSingleInstance::HandOver(const std::string& path, int timeoutMilliseconds) {
  const int fd = ConnectTo(QFile::encodeName(SocketPath()));
  if (fd < 0) return false;
  std::string request = Magic + std::to_string(path.size()) + "\n" + path;
  bool taken = false;
  size_t sent = 0;
  while (sent < request.size() && WaitFor(fd, POLLOUT, timeoutMilliseconds)) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  if (sent == request.size()) {
    char reply[8] = {};
    size_t got = 0;
    while (got < size_t(Answer.size()) && WaitFor(fd, POLLIN, timeoutMilliseconds)) {
      const ssize_t n = recv(fd, reply + got, size_t(Answer.size()) - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    taken = QByteArray(reply, qsizetype(got)) == Answer;
  }
  close(fd);
  return taken;
}

bool TSingleInstance::Listen() {
  const QString path = SocketPath();
  if (path.isEmpty()) return false;
  if (Server_->listen(path)) return true;
  if (Server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Something is there. When nobody answers on it, a crashed program left it.
  const int fd = ConnectTo(QFile::encodeName(path));
  if (fd >= 0) {
    close(fd);
    return false;
  }
  QLocalServer::removeServer(path);
  return Server_->listen(path);
}

void TSingleInstance::Accept() {
  while (QLocalSocket* socket = Server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    Read(socket);
  }
}

void TSingleInstance::Read(QLocalSocket* socket) {
  // Everything up to now stays in the socket's buffer until the request is
  // whole; a request that is too long or malformed is dropped.
  const QByteArray data = socket->peek(MaxRequest + 64);
  const qsizetype lineEnd = data.indexOf('\n');
  if (lineEnd < 0) {
    if (data.size() > 64) socket->abort();
    return;
  }
  const QByteArray header = data.left(lineEnd);
  bool ok = header.startsWith(Magic);
  const qsizetype length = ok ? header.mid(qsizetype(sizeof Magic) - 1).toLongLong(&ok) : -1;
  if (!ok || length < 0 || length > MaxRequest) {
    socket->abort();
    return;
  }
  if (data.size() < lineEnd + 1 + length) return;
  const QByteArray path = data.mid(lineEnd + 1, length);
  socket->read(lineEnd + 1 + length);
  // A name with a zero byte names no file.
  if (path.contains('\0')) {
    socket->abort();
    return;
  }
  socket->write(Answer);
  socket->flush();
  socket->disconnectFromServer();
  if (OnRequest) OnRequest(path.toStdString());
}
