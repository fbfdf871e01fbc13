#include "platform/ModulePath.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_overrideDir;
// The descriptor of each folder that has been named through one (the real
// folder, or the ones tests set), never closed, so a name once given stays
// the folder's.
std::map<std::string, int> g_folderDescriptors;

std::string readExecutableLink() {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            return std::string();
        }
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The link names the file the process runs, and once that file has been
// replaced (an upgrade's copy and rename) it names "<path> (deleted)"; the
// path as it stood at the start is kept for the process's life.
const std::string& startPath() {
    static const std::string path = readExecutableLink();
    return path;
}

// Read while the program loads, before main.
[[maybe_unused]] const std::string& g_startPath = startPath();

}  // namespace

std::string executablePath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_overrideDir.empty()) {
            return g_overrideDir + "rigwatch";
        }
    }
    return startPath();
}

std::string executableDir() {
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return path.substr(0, slash + 1);
}

std::string executableDirThroughDescriptor() {
    const std::string dir = executableDir();
    if (dir.empty()) {
        return std::string();
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_folderDescriptors.find(dir);
    if (it == g_folderDescriptors.end()) {
        const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return std::string();
        }
        it = g_folderDescriptors.emplace(dir, fd).first;
    }
    return "/proc/self/fd/" + std::to_string(it->second) + "/";
}

void setExecutableDirForTesting(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrideDir = dir;
    if (!g_overrideDir.empty() && g_overrideDir.back() != '/') {
        g_overrideDir.push_back('/');
    }
}

std::string executableDirOverrideForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_overrideDir;
}

}  // namespace platform
