#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QByteArray;
class QLocalServer;
class QLocalSocket;
class QLockFile;

// The per-user single-instance object and the endpoint through which a second
// instance reaches the first one's main window.
//
// The object is a lock file held for the life of the process, named after
// the object's name, with an 8-byte file beside it that holds the main
// window's handle (native byte order, 0 until the window publishes it). Both
// live in $XDG_RUNTIME_DIR when it is a folder of mode 0700 owned by the user,
// else in "~/.cache/rigwatch", made with mode 0700 and refused when it is not
// the user's own with that mode. A console that holds the lock in the other
// of the two folders (chosen when that one was the usable one) counts as
// running too. A lock left by a process that no longer runs is stale and
// taken over.
namespace platform {

// The message a second instance posts to raise the first one's window.
constexpr std::uint32_t kActivateInstanceMessage = 0x401;

class InstanceMapping {
public:
    enum class Status {
        Created,        // this process holds the object, its content zeroed
        AlreadyExists,  // another live process holds it
        Failed,         // it could not be made; error() says why
    };

    // `name` is the object's name as the system would spell it
    // ("Local\\VZQ{...}"); it is turned into file names here.
    explicit InstanceMapping(const QString& name);
    ~InstanceMapping();  // closes
    InstanceMapping(const InstanceMapping&) = delete;
    InstanceMapping& operator=(const InstanceMapping&) = delete;

    // Creates or opens the object. Of several processes that call this at
    // the same moment at most one gets Created. AlreadyExists leaves the
    // paths naming the running console's folder.
    Status create();
    // Maps the 8 bytes; false when they cannot be read and written.
    bool mapView();
    // Why the last create or mapView failed, for the log.
    const QString& error() const { return error_; }
    // Whether the lock file names a process of this user that runs the
    // program that took it; reads only the file and the process table.
    bool heldByRunningProcess() const;
    bool isViewMapped() const;
    // The handle in the 8 bytes; 0 when unmapped or unreadable.
    std::uint64_t readHandle() const;
    // Writes the handle; false when unmapped or the write failed.
    bool writeHandle(std::uint64_t handle);
    void unmapView();
    // Releases the lock (when held) and forgets the object.
    void close();

    // The folder and the file names derived from the name, for tests.
    QString lockPath() const;
    QString viewPath() const;
    QString endpointName() const;

private:
    Status fail(const QString& cause);
    QString lockPathIn(const QString& dir) const;

    QString name_;
    // The folder chosen at construction; empty when there is none.
    QString chosenDir_;
    // The folder the paths name: the chosen one, or the other one when a
    // running console holds the object there.
    QString dir_;
    // Why $XDG_RUNTIME_DIR is not used; empty when dir_ is it.
    QString runtimeDirProblem_;
    // The other folder the object may be in; empty when there is none.
    QString otherDir_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    int viewFd_ = -1;
};

// Creates `path` (and the folders on the way) with mode 0700 when missing;
// true when it then is a folder (not a link) owned by this user with mode
// 0700 exactly, else false with the reason in `problem`. The fallback folder
// is made and checked with it.
bool ensurePrivateFolder(const QString& path, QString* problem = nullptr);

// True when `handle` is a published window (not 0) and the process that holds
// the lock of `mapping` runs. Decided without the first instance, whose event
// loop may be busy.
bool isWindow(const InstanceMapping& mapping, std::uint64_t handle);
// Hands `message` for `handle` to the first instance's endpoint without
// waiting for it: the request waits in the connection until that instance's
// event loop is free. False when it could not be handed over.
bool postMessage(const InstanceMapping& mapping, std::uint64_t handle, std::uint32_t message);

// The first instance's side: listens on the endpoint for `mapping` and emits
// every posted message that names the published handle.
class InstanceEndpoint : public QObject {
    Q_OBJECT

public:
    InstanceEndpoint(const InstanceMapping& mapping, std::uint64_t handle,
                     QObject* parent = nullptr);
    ~InstanceEndpoint() override;

    // False when the endpoint could not listen.
    bool listen();

signals:
    void messageReceived(quint32 message);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket, QByteArray& pending);
    // Handles one request line; false when it is malformed.
    bool answer(const QByteArray& line);

    QString name_;
    std::uint64_t handle_;
    QLocalServer* server_;
};

// The system-wide foreground-lock time-out. There is no such setting on this
// platform: nothing holds back a window that asks to come to the front, so
// this does nothing.
void setForegroundLockTimeout(unsigned milliseconds);

}  // namespace platform
