#include "platform/RemoveFile.h"

#include <unistd.h>

namespace platform {

bool removeFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

}  // namespace platform
