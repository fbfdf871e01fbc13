#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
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

// Why `path` is not a folder of this user's own that nobody else may enter;
// empty when it is one.
QString privateFolderProblem(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return errno == ENOENT ? QStringLiteral("does not exist")
                               : QStringLiteral("cannot be read (%1)").arg(errnoText(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("is a link");
    }
    if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (st.st_uid != ::getuid()) {
        return QStringLiteral("belongs to user %1").arg(st.st_uid);
    }
    if ((st.st_mode & 07777) != 0700) {
        return QStringLiteral("has mode %1, not 0700").arg(st.st_mode & 07777, 4, 8, QChar('0'));
    }
    return QString();
}

// Whether `path` is a folder (not a link) of this user, whatever its mode.
bool isOwnFolder(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Makes each missing folder on the way to `path` (its last part included)
// with mode 0700; the error of the first that cannot be made, else 0.
int makeFolders(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder;
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) == 0) {
            // The umask may have taken more than it should.
            ::chmod(native.constData(), 0700);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    return 0;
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
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    }
    return QString();
}

// Why $XDG_RUNTIME_DIR cannot hold the object; empty when it can.
QString runtimeDirProblem(const QString& xdg) {
    if (xdg.isEmpty()) {
        return QStringLiteral("XDG_RUNTIME_DIR is not set");
    }
    if (!QDir::isAbsolutePath(xdg)) {
        return QStringLiteral("XDG_RUNTIME_DIR %1 is not an absolute path").arg(xdg);
    }
    const QString problem = privateFolderProblem(xdg);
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

// Whether the lock file at `path` names a process of this user that runs
// the program that took it, as QLockFile judges its own locks, only reading:
// a lock left by a crash whose process id came to another program is not.
bool lockHolderRuns(const QString& path) {
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0 ||
        host != QSysInfo::machineHostName()) {
        return false;
    }
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat st;
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::getuid()) {
        return false;
    }
    char exe[4096];
    const ssize_t n = ::readlink((proc + "/exe").constData(), exe, sizeof exe - 1);
    if (n <= 0) {
        return false;
    }
    QString program = QFile::decodeName(QByteArray(exe, static_cast<int>(n)));
    const QLatin1String deleted(" (deleted)");
    if (program.endsWith(deleted)) {
        program.chop(deleted.size());
    }
    return QFileInfo(program).fileName() == QFileInfo(application).fileName();
}

}  // namespace

bool ensurePrivateFolder(const QString& path, QString* problem) {
    QString found;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) {
        if (const int error = makeFolders(path)) {
            found = QStringLiteral("cannot be made (%1)").arg(errnoText(error));
        }
    }
    if (found.isEmpty()) {
        found = privateFolderProblem(path);
    }
    if (problem) {
        *problem = found;
    }
    return found.isEmpty();
}

InstanceMapping::InstanceMapping(const QString& name) : name_(name) {
    const QString xdg = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    const QString home = homeFolder();
    const QString fallback =
        home.isEmpty() ? QString() : QDir::cleanPath(home + QLatin1String("/.cache/rigwatch"));
    runtimeDirProblem_ = runtimeDirProblem(xdg);
    if (runtimeDirProblem_.isEmpty()) {
        chosenDir_ = QDir::cleanPath(xdg);
        otherDir_ = fallback;
    } else {
        chosenDir_ = fallback;
        if (QDir::isAbsolutePath(xdg)) {
            otherDir_ = QDir::cleanPath(xdg);
        }
    }
    dir_ = chosenDir_;
}

InstanceMapping::~InstanceMapping() {
    close();
}

InstanceMapping::Status InstanceMapping::fail(const QString& cause) {
    error_ = cause;
    return Status::Failed;
}

InstanceMapping::Status InstanceMapping::create() {
    if (lock_ && lock_->isLocked()) {
        return Status::Created;
    }
    error_.clear();
    dir_ = chosenDir_;
    if (dir_.isEmpty()) {
        return fail(QStringLiteral("no folder for it: %1, and the user has no home folder")
                        .arg(runtimeDirProblem_));
    }
    QString problem;
    if (!runtimeDirProblem_.isEmpty() && !ensurePrivateFolder(dir_, &problem)) {
        return fail(QStringLiteral("no folder for it: %1, and %2 %3")
                        .arg(runtimeDirProblem_, dir_, problem));
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Only a holder that no longer runs makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const QLockFile::LockError error = lock_->error();
        lock_.reset();
        if (error == QLockFile::LockFailedError) {
            return Status::AlreadyExists;
        }
        return fail(QStringLiteral("the lock file %1 cannot be made (%2)")
                        .arg(lockPath(), error == QLockFile::PermissionError
                                             ? QStringLiteral("permission denied")
                                             : QStringLiteral("unknown error")));
    }
    // XDG_RUNTIME_DIR may have become usable or unusable since a running
    // console chose its folder (Qt's start makes it and gives it mode 0700).
    // That console, in a folder of this user's, is the first; of two starts
    // that chose differently at the same moment, both then end rather than
    // both run.
    if (isOwnFolder(otherDir_) && lockHolderRuns(lockPathIn(otherDir_))) {
        lock_->unlock();
        lock_.reset();
        dir_ = otherDir_;
        return Status::AlreadyExists;
    }
    // A fresh object: 8 zero bytes, whatever an earlier holder left.
    const QByteArray view = QFile::encodeName(viewPath());
    const int fd =
        ::open(view.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const char zeros[8] = {};
        if (::pwrite(fd, zeros, sizeof zeros, 0) != static_cast<ssize_t>(sizeof zeros)) {
            error = errno != 0 ? errno : EIO;
        }
        ::close(fd);
    }
    if (error != 0) {
        lock_->unlock();
        lock_.reset();
        return fail(QStringLiteral("the handle file %1 cannot be written (%2)")
                        .arg(viewPath(), errnoText(error)));
    }
    return Status::Created;
}

bool InstanceMapping::mapView() {
    unmapView();
    const QByteArray view = QFile::encodeName(viewPath());
    viewFd_ = ::open(view.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (viewFd_ < 0) {
        error_ = QStringLiteral("the handle file %1 cannot be opened (%2)")
                     .arg(viewPath(), errnoText(errno));
        return false;
    }
    return true;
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
    return lockPathIn(dir_);
}

QString InstanceMapping::lockPathIn(const QString& dir) const {
    return dir + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".lock");
}

QString InstanceMapping::viewPath() const {
    return dir_ + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".view");
}

QString InstanceMapping::endpointName() const {
    return dir_ + QLatin1Char('/') + fileBaseName(name_) + QLatin1String(".sock");
}

bool InstanceMapping::heldByRunningProcess() const {
    return lockHolderRuns(lockPath());
}

bool isWindow(const InstanceMapping& mapping, std::uint64_t handle) {
    return handle != 0 && mapping.heldByRunningProcess();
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
