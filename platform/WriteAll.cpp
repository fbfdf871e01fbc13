#include "platform/WriteAll.h"

#include <errno.h>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const void* data, std::size_t size, std::size_t* written) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) {
        *written = done;
    }
    return ok;
}

}  // namespace platform
