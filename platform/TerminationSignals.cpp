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

// The pipe's write end while an object is active, else -1. A handler can
// reach nothing but process-wide state.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free descriptor");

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

struct TerminationSignals::Previous {
    struct sigaction action[kSignalCount];
    bool installed[kSignalCount] = {};
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent), previous_(std::make_unique<Previous>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    int expected = -1;
    if (!g_writeFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];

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
    if (writeFd_ >= 0) {
        g_writeFd.store(-1);
        ::close(writeFd_);
        ::close(readFd_);
        writeFd_ = -1;
        readFd_ = -1;
    }
}

}  // namespace platform
