#pragma once

#include <string>

namespace platform {

// Full path of the running executable as it stood when the process started
// (/proc/self/exe, read once), UTF-8; a later replacement of the file does not
// change it.
std::string executablePath();
// Folder of the executable with a trailing "/".
std::string executableDir();
// The same folder named through a descriptor of it that stays open for the
// process's life, "/proc/self/fd/N/", for file names that cannot spell the
// folder's own bytes. Empty when the folder cannot be opened; the next call
// tries again.
std::string executableDirThroughDescriptor();

// Tests run the code as if the executable lay in another folder; an empty
// path restores the real one. The folder must end with "/".
void setExecutableDirForTesting(const std::string& dir);
// The folder a test set, or empty when the real one is in use.
std::string executableDirOverrideForTesting();

}  // namespace platform
