#include "ProcessLimits.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Sets the soft limit of `resource`; returns the one before.
rlim_t setSoftLimit(int resource, rlim_t soft) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    const rlim_t previous = limit.rlim_cur;
    limit.rlim_cur = soft;
    if (setrlimit(resource, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
    return previous;
}

}  // namespace

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    previous_ = setSoftLimit(RLIMIT_FSIZE, bytes);
}

FileSizeLimit::~FileSizeLimit() {
    setSoftLimit(RLIMIT_FSIZE, previous_);
    signal(SIGXFSZ, previousHandler_);
}

NoMoreOpenFiles::NoMoreOpenFiles() {
    // The lowest free descriptor becomes the limit: nothing more opens.
    const int lowest = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (lowest < 0) {
        throw std::runtime_error("no descriptor is free");
    }
    ::close(lowest);
    previous_ = setSoftLimit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest));
}

NoMoreOpenFiles::~NoMoreOpenFiles() {
    setSoftLimit(RLIMIT_NOFILE, previous_);
}

}  // namespace testsupport
