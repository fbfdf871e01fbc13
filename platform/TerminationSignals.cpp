#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = static_cast<int>(std::size(kSignals));

// The pipe's write end for the handler and its read end for the waits that
// watch it; -1 until the pipe is made.
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_readFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free descriptor");

// Whether an object holds the handlers.
std::atomic<bool> g_taken{false};

// The pipe's read end, -1 when it cannot be made. Made by the first object
// and open for the life of the process: a handler that runs on another
// thread may still write to it after an object has gone. What it leaves
// there is a signal that the next object reports.
int processPipe() {
    static const int readFd = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
        g_writeFd.store(fds[1]);
        g_readFd.store(fds[0]);
        return fds[0];
    }();
    return readFd;
}

// Async-signal-safe: one write that never blocks (a full pipe already holds
// a pending signal), errno left as it was.
void onSignal(int signalNumber) {
    const int saved = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

int terminationPipe() {
    return g_readFd.load();
}

struct TerminationSignals::Previous {
    struct sigaction action[kSignalCount];
    bool installed[kSignalCount] = {};
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent), previous_(std::make_unique<Previous>()) {
    const int readFd = processPipe();
    if (readFd < 0 || g_taken.exchange(true)) {
        return;
    }
    readFd_ = readFd;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    // Interrupted system calls go on; the handler blocks the other two while it runs.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction& before = previous_->action[i];
        if (::sigaction(kSignals[i], nullptr, &before) != 0) {
            restore();
            return;
        }
        if (before.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(kSignals[i], &action, nullptr) != 0) {
            restore();
            return;
        }
        previous_->installed[i] = true;
    }
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    restore();
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}

void TerminationSignals::restore() {
    delete notifier_;
    notifier_ = nullptr;
    for (int i = 0; i < kSignalCount; ++i) {
        if (previous_->installed[i]) {
            ::sigaction(kSignals[i], &previous_->action[i], nullptr);
            previous_->installed[i] = false;
        }
    }
    if (readFd_ >= 0) {
        readFd_ = -1;
        g_taken.store(false);
    }
}

}  // namespace platform
