#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace platform {

// The signals with which a session, a terminal or an operator ends a process
// (SIGTERM, SIGHUP, SIGINT), brought to the event loop. The handler only
// writes the signal's number into a pipe; a notifier on the pipe's other end
// emits received() once the event loop is free, so the receiver runs as an
// ordinary slot on the GUI thread. A signal that was ignored when the process
// started (nohup, a background job) stays ignored.
//
// One object at a time per process: the handler reaches the pipe through a
// process-wide descriptor, and the pipe stays open for the life of the
// process. Needs the application object.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts back the dispositions found at construction; the pipe stays open.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (or another object
    // already holds them): the signals then keep their default action.
    bool isActive() const { return notifier_ != nullptr; }

signals:
    // Once per signal delivered, in the order they came.
    void received(int signalNumber);

private:
    void drain();
    void restore();

    // The dispositions found at construction, for the signals given our handler.
    struct Previous;
    std::unique_ptr<Previous> previous_;
    // The process's pipe while this object holds the handlers, else -1.
    int readFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// The read end of the process's signal pipe, -1 while no TerminationSignals
// has made it. It is readable from a signal's arrival until the event loop
// has taken it, so a blocking wait that also watches it can give up at once
// and leave the signal to the loop. Never read from it.
int terminationPipe();

}  // namespace platform
