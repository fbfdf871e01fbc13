/*
 * Reports free disk bytes through a function pointer that tests can swap; the default uses
 * statvfs.
 */
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>
#include <atomic>

namespace platform {

namespace {

bool queryStatvfs(const std::string& path, std::uint64_t& bytes) {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) {
        return false;
    }
    // f_bfree includes reserved blocks. Example: 1000 blocks of 4096 bytes give 4,096,000.
    bytes = static_cast<std::uint64_t>(st.f_bfree) * static_cast<std::uint64_t>(st.f_frsize);
    return true;
}

std::atomic<FreeDiskBytesQuery> g_query{&queryStatvfs};

}  // namespace

bool freeDiskBytes(const std::string& path, std::uint64_t& bytes) {
    return g_query.load()(path, bytes);
}

void setFreeDiskBytesQueryForTesting(FreeDiskBytesQuery query) {
    g_query.store(query ? query : &queryStatvfs);
}

}  // namespace platform
