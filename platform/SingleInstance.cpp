#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Longest request line, newline excluded; the longest valid one is 36 bytes.
constexpr int kMaxLine = 64;
// How long a client waits for the endpoint in all.
constexpr int kClientWaitMs = 2000;

const QByteArray kIsWindow = "isWindow";
const QByteArray kPost = "post";
const QByteArray kYes = "yes\n";
const QByteArray kNo = "no\n";

// $XDG_RUNTIME_DIR when it is an absolute path (relative ones are invalid),
// else the per-user fallback under /tmp.
QString runtimeFolder(bool* fallback) {
    const QString xdg = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    *fallback = xdg.isEmpty() || !QDir::isAbsolutePath(xdg);
    if (*fallback) {
        return QStringLiteral("/tmp/rigwatch-%1").arg(getuid());
    }
    return QDir::cleanPath(xdg);
}

// The object's name without its namespace, reduced to characters that are
// safe in a file name.
QString fileBaseName(const QString& name) {
    QString base = name;
    if (base.startsWith(QLatin1String("Local\\"))) {
        base.remove(0, 6);
    }
    for (QChar& c : base) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '{' || u == '}' || u == '-' || u == '_' ||
                          u == '.';
        if (!safe) {
            c = QLatin1Char('_');
        }
    }
    return base.isEmpty() ? QStringLiteral("instance") : base;
}

bool parseNumber(const QByteArray& text, quint64 max, quint64* value) {
    if (text.isEmpty() || text.size() > 20) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    bool ok = false;
    *value = text.toULongLong(&ok);
    return ok && *value <= max;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// Sends one request line to the endpoint and, when `reply` is given, reads
// one reply line; all within kClientWaitMs.
bool sendRequest(const QString& endpoint, const QByteArray& request, QByteArray* reply) {
    const QDeadlineTimer deadline(kClientWaitMs);
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    if (!socket.waitForConnected(remainingMs(deadline))) {
        return false;
    }
    if (socket.write(request) != request.size()) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline))) {
            return false;
        }
    }
    if (reply) {
        while (!socket.canReadLine()) {
            if (socket.bytesAvailable() > kMaxLine ||
                !socket.waitForReadyRead(remainingMs(deadline))) {
                return false;
            }
        }
        *reply = socket.readLine(kMaxLine + 1);
    }
    socket.abort();
    return true;
}

}  // namespace

bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken more than it should.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

InstanceMapping::InstanceMapping(const QString& name) : name_(name) {
    dir_ = runtimeFolder(&dirIsFallback_);
}

InstanceMapping::~InstanceMapping() {
    close();
}

InstanceMapping::Status InstanceMapping::create() {
    if (lock_ && lock_->isLocked()) {
        return Status::Created;
    }
    if (dirIsFallback_ && !ensurePrivateFolder(dir_)) {
        return Status::Failed;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Only a holder that no longer runs makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const bool held = lock_->error() == QLockFile::LockFailedError;
        lock_.reset();
        return held ? Status::AlreadyExists : Status::Failed;
    }
    // A fresh object: 8 zero bytes, whatever an earlier holder left.
    const QByteArray view = QFile::encodeName(viewPath());
    const int fd =
        ::open(view.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool zeroed = false;
    if (fd >= 0) {
        const char zeros[8] = {};
        zeroed = ::pwrite(fd, zeros, sizeof zeros, 0) == static_cast<ssize_t>(sizeof zeros);
        ::close(fd);
    }
    if (!zeroed) {
        lock_->unlock();
        lock_.reset();
        return Status::Failed;
    }
    return Status::Created;
}

bool InstanceMapping::mapView() {
    unmapView();
    const QByteArray view = QFile::encodeName(viewPath());
    viewFd_ = ::open(view.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    return viewFd_ >= 0;
}

bool InstanceMapping::isViewMapped() const {
    return viewFd_ >= 0;
}

std::uint64_t InstanceMapping::readHandle() const {
    if (viewFd_ < 0) {
        return 0;
    }
    unsigned char bytes[8];
    if (::pread(viewFd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return 0;
    }
    std::uint64_t handle;
    std::memcpy(&handle, bytes, sizeof handle);
    return handle;
}

bool InstanceMapping::writeHandle(std::uint64_t handle) {
    if (viewFd_ < 0) {
        return false;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, &handle, sizeof bytes);
    return ::pwrite(viewFd_, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes);
}

void InstanceMapping::unmapView() {
    if (viewFd_ >= 0) {
        ::close(viewFd_);
        viewFd_ = -1;
    }
}

void InstanceMapping::close() {
    unmapView();
    if (lock_ && lock_->isLocked()) {
        // Before the lock goes, so a next holder's fresh view is never removed.
        QFile::remove(viewPath());
        lock_->unlock();
    }
    lock_.reset();
}

QString InstanceMapping::lockPath() const {
    return dir_ + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".lock");
}

QString InstanceMapping::viewPath() const {
    return dir_ + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".view");
}

QString InstanceMapping::endpointName() const {
    return dir_ + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".sock");
}

bool isWindow(const InstanceMapping& mapping, std::uint64_t handle) {
    if (handle == 0) {
        return false;
    }
    QByteArray reply;
    const QByteArray request = kIsWindow + ' ' + QByteArray::number(quint64{handle}) + '\n';
    return sendRequest(mapping.endpointName(), request, &reply) && reply == kYes;
}

bool postMessage(const InstanceMapping& mapping, std::uint64_t handle, std::uint32_t message) {
    const QByteArray request = kPost + ' ' + QByteArray::number(quint64{handle}) + ' ' +
                               QByteArray::number(message) + '\n';
    return sendRequest(mapping.endpointName(), request, nullptr);
}

InstanceEndpoint::InstanceEndpoint(const InstanceMapping& mapping, std::uint64_t handle,
                                   QObject* parent)
    : QObject(parent),
      name_(mapping.endpointName()),
      handle_(handle),
      server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &InstanceEndpoint::onNewConnection);
}

InstanceEndpoint::~InstanceEndpoint() {
    server_->close();
}

bool InstanceEndpoint::listen() {
    if (server_->isListening()) {
        return true;
    }
    // Only the holder of the object listens, so a socket file here is stale.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void InstanceEndpoint::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setReadBufferSize(4 * kMaxLine);
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, pending] { onReadyRead(socket, *pending); });
    }
}

void InstanceEndpoint::onReadyRead(QLocalSocket* socket, QByteArray& pending) {
    pending += socket->readAll();
    for (;;) {
        const int newline = pending.indexOf('\n');
        if (newline < 0 ? pending.size() > kMaxLine : newline > kMaxLine) {
            socket->abort();
            return;
        }
        if (newline < 0) {
            return;
        }
        const QByteArray line = pending.left(newline);
        pending.remove(0, newline + 1);
        if (!answer(socket, line)) {
            socket->abort();
            return;
        }
    }
}

bool InstanceEndpoint::answer(QLocalSocket* socket, const QByteArray& line) {
    const QList<QByteArray> fields = line.split(' ');
    quint64 handle = 0;
    if (fields.size() < 2 || !parseNumber(fields[1], UINT64_MAX, &handle)) {
        return false;
    }
    const bool published = handle_ != 0 && handle == handle_;
    if (fields.size() == 2 && fields[0] == kIsWindow) {
        socket->write(published ? kYes : kNo);
        return true;
    }
    quint64 message = 0;
    if (fields.size() == 3 && fields[0] == kPost && parseNumber(fields[2], UINT32_MAX, &message)) {
        if (published) {
            emit messageReceived(static_cast<quint32>(message));
        }
        return true;
    }
    return false;
}

// There is no system-wide foreground-lock time-out on this platform.
void setForegroundLockTimeout(unsigned) {}

}  // namespace platform
