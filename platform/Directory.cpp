/*
 * Creates a folder with all its parents by calling mkdir on each prefix of the path, then confirms
 * that the whole path is a folder.
 */
#include "platform/Directory.h"

#include <errno.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool createDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Every prefix that ends before a "/", then the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    // mkdir also reports EEXIST for a plain file, so the final stat decides.
    return isDirectory(path);
}

}  // namespace platform
