#include "Threads.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') {
                ids.insert(std::atoi(e->d_name));
            }
        }
        ::closedir(d);
    }
    return ids;
}

bool waitForOnlyThreads(const std::set<int>& known, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const std::set<int> now = threadIds();
        if (std::includes(known.begin(), known.end(), now.begin(), now.end())) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testsupport
