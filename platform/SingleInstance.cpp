#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Longest request line, newline excluded; the longest valid one is 36 bytes.
constexpr int kMaxLine = 64;
// How long a client waits for the endpoint in all.
constexpr int kClientWaitMs = 2000;

const QByteArray kPost = "post";

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes `path` the object's folder: made with mode 0700 when missing (its
// parent must exist), then a folder of this user's own that is not a link,
// given mode 0700. Why it cannot be; empty when it is one.
QString prepareFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot be made (%1)").arg(errnoText(errno));
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        return QStringLiteral("cannot be read (%1)").arg(errnoText(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("is a link");
    }
    if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (st.st_uid != ::geteuid()) {
        return QStringLiteral("belongs to user %1").arg(st.st_uid);
    }
    // The umask may have taken more at mkdir; others may have been let in.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return QStringLiteral("cannot be given mode 0700 (%1)").arg(errnoText(errno));
    }
    return QString();
}

// The user's home: $HOME when absolute, else the password database's entry.
QString homeFolder() {
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (QDir::isAbsolutePath(home)) {
        return QDir::cleanPath(home);
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    }
    return QString();
}

// Why $XDG_RUNTIME_DIR cannot be the object's folder; empty when it is,
// prepared as Qt prepares it.
QString runtimeFolderProblem(const QString& xdg) {
    if (xdg.isEmpty()) {
        return QStringLiteral("XDG_RUNTIME_DIR is not set");
    }
    if (!QDir::isAbsolutePath(xdg)) {
        return QStringLiteral("XDG_RUNTIME_DIR %1 is not an absolute path").arg(xdg);
    }
    const QString problem = prepareFolder(xdg);
    return problem.isEmpty() ? QString()
                             : QStringLiteral("XDG_RUNTIME_DIR %1 %2").arg(xdg, problem);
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

// Connects to the endpoint and hands one request line to the system, all
// within kClientWaitMs. The line then waits in the connection until the
// endpoint's event loop takes it, even after this process has ended.
bool sendRequest(const QString& endpoint, const QByteArray& request) {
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
    socket.abort();
    return true;
}

}  // namespace

InstanceMapping::InstanceMapping(const QString& name) : base_(fileBaseName(name)) {
    const QString xdg = QDir::cleanPath(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
    const QString runtimeProblem = runtimeFolderProblem(xdg);
    if (runtimeProblem.isEmpty()) {
        dir_ = xdg;
        return;
    }
    const QString home = homeFolder();
    if (home.isEmpty()) {
        folderProblem_ = runtimeProblem + QStringLiteral(", and the user has no home folder");
        return;
    }
    const QString fallback = home + QStringLiteral("/.cache/rigwatch");
    QDir().mkpath(QFileInfo(fallback).path());
    const QString problem = prepareFolder(fallback);
    if (problem.isEmpty()) {
        dir_ = fallback;
    } else {
        folderProblem_ = QStringLiteral("%1, and %2 %3").arg(runtimeProblem, fallback, problem);
    }
}

InstanceMapping::~InstanceMapping() {
    close();
}

InstanceMapping::Status InstanceMapping::fail(const QString& cause) {
    error_ = cause;
    return Status::Failed;
}

InstanceMapping::Status InstanceMapping::create() {
    if (lock_) {
        return Status::Created;
    }
    error_.clear();
    if (dir_.isEmpty()) {
        return fail(QStringLiteral("no folder for it: ") + folderProblem_);
    }
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Only a holder that no longer runs makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        switch (lock->error()) {
            case QLockFile::LockFailedError:
                return Status::AlreadyExists;
            case QLockFile::PermissionError:
                return fail(QStringLiteral("the lock file %1 cannot be made (permission denied)")
                                .arg(lockPath()));
            default:
                return fail(QStringLiteral("the lock file %1 cannot be made (unknown error)")
                                .arg(lockPath()));
        }
    }
    // A fresh object: 8 zero bytes in a file made anew, never through what an
    // earlier holder or anyone else left at its path (a link, another name of
    // someone's file).
    QFile::remove(viewPath());
    QFile view(viewPath());
    if (!view.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !view.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        view.write(QByteArray(8, '\0')) != 8 || !view.flush()) {
        return fail(QStringLiteral("the handle file %1 cannot be written (%2)")
                        .arg(viewPath(), view.errorString()));
    }
    lock_ = std::move(lock);
    return Status::Created;
}

bool InstanceMapping::mapView() {
    view_.close();
    view_.setFileName(viewPath());
    if (view_.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        return true;
    }
    error_ = QStringLiteral("the handle file %1 cannot be opened (%2)")
                 .arg(viewPath(), view_.errorString());
    return false;
}

std::uint64_t InstanceMapping::readHandle() const {
    std::uint64_t handle = 0;
    if (!view_.isOpen() || !view_.seek(0) ||
        view_.read(reinterpret_cast<char*>(&handle), sizeof handle) != sizeof handle) {
        return 0;
    }
    return handle;
}

bool InstanceMapping::writeHandle(std::uint64_t handle) {
    return view_.isOpen() && view_.seek(0) &&
           view_.write(reinterpret_cast<const char*>(&handle), sizeof handle) == sizeof handle;
}

void InstanceMapping::close() {
    unmapView();
    if (lock_) {
        // Before the lock goes, so a next holder's fresh view is never removed.
        QFile::remove(viewPath());
        lock_.reset();
    }
}

QString InstanceMapping::lockPath() const {
    return dir_ + QLatin1Char('/') + base_ + QLatin1String(".lock");
}

QString InstanceMapping::viewPath() const {
    return dir_ + QLatin1Char('/') + base_ + QLatin1String(".view");
}

QString InstanceMapping::endpointName() const {
    return dir_ + QLatin1Char('/') + base_ + QLatin1String(".sock");
}

bool isWindow(const InstanceMapping& mapping, std::uint64_t handle) {
    if (handle == 0 || mapping.folder().isEmpty()) {
        return false;
    }
    // QLockFile judges the holder; a lock it can take has none, and goes again.
    QLockFile probe(mapping.lockPath());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool postMessage(const InstanceMapping& mapping, std::uint64_t handle, std::uint32_t message) {
    const QByteArray request = kPost + ' ' + QByteArray::number(quint64{handle}) + ' ' +
                               QByteArray::number(message) + '\n';
    return sendRequest(mapping.endpointName(), request);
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
        if (!answer(line)) {
            socket->abort();
            return;
        }
    }
}

bool InstanceEndpoint::answer(const QByteArray& line) {
    const QList<QByteArray> fields = line.split(' ');
    quint64 handle = 0;
    quint64 message = 0;
    if (fields.size() != 3 || fields[0] != kPost || !parseNumber(fields[1], UINT64_MAX, &handle) ||
        !parseNumber(fields[2], UINT32_MAX, &message)) {
        return false;
    }
    if (handle_ != 0 && handle == handle_) {
        emit messageReceived(static_cast<quint32>(message));
    }
    return true;
}

// There is no system-wide foreground-lock time-out on this platform.
void setForegroundLockTimeout(unsigned) {}

}  // namespace platform
