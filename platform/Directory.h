#pragma once

#include <string>

namespace platform {

// Creates the folder `path` with every missing parent (mkdir -p). True when
// the folder exists afterwards.
bool createDirectories(const std::string& path);

}  // namespace platform
