#pragma once

#include <QFile>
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
// window's handle (native byte order, 0 until the window publishes it).
//
// Both live in the object's folder, chosen by one rule: $XDG_RUNTIME_DIR
// when it is set to an absolute path and is, once made when missing, a folder
// of this user's own that is not a link; else "~/.cache/rigwatch", made when
// missing and refused when it is a link, not a folder or another user's. The
// folder is given mode 0700. A missing $XDG_RUNTIME_DIR is made as Qt makes
// it, so a start before Qt has run chooses as a start after it. Whether the
// holder of a lock still runs is QLockFile's judgement: a lock left by a
// crash is taken over.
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
    // ("Local\\VZQ{...}"); it is turned into file names here. Chooses the
    // folder, making it when missing.
    explicit InstanceMapping(const QString& name);
    ~InstanceMapping();  // closes
    InstanceMapping(const InstanceMapping&) = delete;
    InstanceMapping& operator=(const InstanceMapping&) = delete;

    // Creates or opens the object. Of several processes that call this at
    // the same moment at most one gets Created.
    Status create();
    // Opens the 8 bytes; false when they cannot be read and written.
    bool mapView();
    // Why the last create or mapView failed, for the log.
    const QString& error() const { return error_; }
    bool isViewMapped() const { return view_.isOpen(); }
    // The handle in the 8 bytes; 0 when unmapped or unreadable.
    std::uint64_t readHandle() const;
    // Writes the handle; false when unmapped or the write failed.
    bool writeHandle(std::uint64_t handle);
    void unmapView() { view_.close(); }
    // Releases the lock (when held) and forgets the object.
    void close();

    // The folder and the file names derived from the name.
    const QString& folder() const { return dir_; }
    QString lockPath() const;
    QString viewPath() const;
    QString endpointName() const;

private:
    Status fail(const QString& cause);

    QString base_;
    // Empty when there is no usable folder; folderProblem_ says why.
    QString dir_;
    QString folderProblem_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    mutable QFile view_;
};

// True when `handle` is a published window (not 0) and a live process holds
// the lock of `mapping`. Decided without the first instance, whose event loop
// may be busy.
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
