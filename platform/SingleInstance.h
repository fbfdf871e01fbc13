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
// live in $XDG_RUNTIME_DIR, else in a per-user folder under /tmp (mode 0700).
// A lock left by a process that no longer runs is stale and taken over.
namespace platform {

// The message a second instance posts to raise the first one's window.
constexpr std::uint32_t kActivateInstanceMessage = 0x401;

class InstanceMapping {
public:
    enum class Status {
        Created,        // this process holds the object, its content zeroed
        AlreadyExists,  // another live process holds it
        Failed,         // it could not be made
    };

    // `name` is the object's name as the system would spell it
    // ("Local\\VZQ{...}"); it is turned into file names here.
    explicit InstanceMapping(const QString& name);
    ~InstanceMapping();  // closes
    InstanceMapping(const InstanceMapping&) = delete;
    InstanceMapping& operator=(const InstanceMapping&) = delete;

    // Creates or opens the object. Exactly one of several processes that
    // call this at the same moment gets Created.
    Status create();
    // Maps the 8 bytes; false when they cannot be read and written.
    bool mapView();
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
    QString name_;
    QString dir_;
    bool dirIsFallback_ = false;
    std::unique_ptr<QLockFile> lock_;
    int viewFd_ = -1;
};

// Creates `path` with mode 0700 when missing; true when it then is a folder
// (not a link) owned by this user with mode 0700 exactly. The fallback folder
// is made and checked with it.
bool ensurePrivateFolder(const QString& path);

// True when the first instance's endpoint for `mapping` answers that
// `handle` is its live, published window.
bool isWindow(const InstanceMapping& mapping, std::uint64_t handle);
// Sends `message` for `handle` to the first instance's endpoint without
// waiting for it to be handled; false when it could not be delivered.
bool postMessage(const InstanceMapping& mapping, std::uint64_t handle, std::uint32_t message);

// The first instance's side: listens on the endpoint for `mapping`, answers
// isWindow for the published handle and emits every posted message that
// names it.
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
    bool answer(QLocalSocket* socket, const QByteArray& line);

    QString name_;
    std::uint64_t handle_;
    QLocalServer* server_;
};

// The system-wide foreground-lock time-out. There is no such setting on this
// platform: nothing holds back a window that asks to come to the front, so
// this does nothing.
void setForegroundLockTimeout(unsigned milliseconds);

}  // namespace platform
