#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Things at a file's path that are not a regular file.
enum class OddFile {
    Directory,
    Fifo,
    DevZeroLink,  // a symbolic link to /dev/zero, endless bytes
};

// Makes `kind` at `path` (its folder must exist).
void makeOddFile(const std::string& path, OddFile kind);
const char* oddFileName(OddFile kind);

// Watches a FIFO for the object's life: once `ms` have passed, it keeps
// letting go every reader blocked in opening or reading the FIFO at `fifo` (a
// writer opens and closes it) and counts that as fired.
class FifoWatchdog {
public:
    FifoWatchdog(std::string fifo, int ms);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool fired() const { return fired_; }

private:
    std::string fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Runs `work` on this thread under a FifoWatchdog of `fifo`: false when the
// work had to be let go, i.e. it blocked on the FIFO for `ms` or more.
bool returnsWithoutBlocking(const std::function<void()>& work, const std::string& fifo,
                            int ms = 5000);

// Takes away, for the object's life, the capabilities that let root write
// into folders and files that deny it (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER), so that file modes hold for this thread as for an ordinary
// user. Nothing changes for a user without them.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    unsigned effective_[2] = {0, 0};
    bool changed_ = false;
};

}  // namespace testsupport
