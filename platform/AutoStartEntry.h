#pragma once

#include <string>

namespace platform {

// The machine-wide autostart folder of XDG desktops; writing there needs root.
extern const char* const kSystemAutostartFolder;

// One desktop entry in an autostart folder that starts a program at log-on.
class AutoStartEntry {
public:
    // The entry `fileName` (for example "name.desktop") in `folder`.
    AutoStartEntry(std::string folder, std::string fileName);

    // folder + "/" + fileName.
    std::string path() const;

    // Replaces the entry atomically with one that starts `executable`. False
    // when the path cannot be put into an Exec line, or the folder is missing
    // or not writable; an entry already there is then left as it was.
    bool write(const std::string& executable) const;
    // Deletes the entry. False when it does not exist or cannot be deleted.
    bool remove() const;

    // The entry's text for `executable`; empty when the path is empty or
    // cannot be represented (not UTF-8, or a control character other than
    // tab, line feed or carriage return).
    std::string text(const std::string& executable) const;

private:
    std::string folder_;
    std::string fileName_;
};

// `argument` as one argument of an Exec value: quoted with its reserved
// characters escaped, "%" doubled, and the string escapes of desktop entries
// applied. Empty when it cannot be represented (see AutoStartEntry::text).
std::string desktopExecArgument(const std::string& argument);

}  // namespace platform
