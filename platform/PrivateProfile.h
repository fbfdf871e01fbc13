#pragma once

#include <string>

namespace platform {

// Reads one integer from an INI file the way the Windows private-profile
// reader does: section and key matched without regard to ASCII case, the
// first match wins, the default when the file, section or key is missing or
// the value is empty; otherwise the optional sign and leading decimal digits
// of the value (0 when there are none). The file may be UTF-8 (with or without
// signature) or UTF-16LE with a byte-order mark. Only a regular file of at
// most kMaxReadBytes is read: a folder, FIFO or device gives the default.
int privateProfileInt(const std::wstring& section, const std::wstring& key, int defaultValue,
                      const std::string& path);

}  // namespace platform
