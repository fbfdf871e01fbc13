#include "OddFiles.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace testsupport {

void makeOddFile(const std::string& path, OddFile kind) {
    int rc = -1;
    switch (kind) {
        case OddFile::Directory:
            rc = ::mkdir(path.c_str(), 0755);
            break;
        case OddFile::Fifo:
            rc = ::mkfifo(path.c_str(), 0644);
            break;
        case OddFile::DevZeroLink:
            rc = ::symlink("/dev/zero", path.c_str());
            break;
    }
    if (rc != 0) {
        throw std::runtime_error("cannot make " + std::string(oddFileName(kind)) + " at " + path);
    }
}

const char* oddFileName(OddFile kind) {
    switch (kind) {
        case OddFile::Directory:
            return "directory";
        case OddFile::Fifo:
            return "FIFO";
        case OddFile::DevZeroLink:
            return "link to /dev/zero";
    }
    return "?";
}

FifoWatchdog::FifoWatchdog(std::string fifo, int ms) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this, ms] {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_) {
            if (std::chrono::steady_clock::now() >= due) {
                const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    fired_ = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

FifoWatchdog::~FifoWatchdog() {
    stop_ = true;
    thread_.join();
}

bool returnsWithoutBlocking(const std::function<void()>& work, const std::string& fifo, int ms) {
    FifoWatchdog watchdog(fifo, ms);
    work();
    return !watchdog.fired();
}

namespace {

constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

AsOrdinaryUser::AsOrdinaryUser() {
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data)) {
        return;
    }
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    for (const unsigned cap : kOverrides) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    changed_ = setCapabilities(data);
}

AsOrdinaryUser::~AsOrdinaryUser() {
    __user_cap_data_struct data[2] = {};
    if (!changed_ || !capabilities(data)) {
        return;
    }
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    setCapabilities(data);
}

}  // namespace testsupport
