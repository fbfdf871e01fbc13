#pragma once

#include <string>

namespace platform {

// Deletes the file `path`. A read-only mode does not stand in the way here
// (unlinking depends on the folder only), so there is no attribute to clear
// first. False when the file could not be deleted.
bool removeFile(const std::string& path);

}  // namespace platform
