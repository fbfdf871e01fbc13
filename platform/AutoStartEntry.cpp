/*
 * Builds and writes XDG desktop entries that start a program at log-on. desktopExecArgument checks
 * that the path is UTF-8 without forbidden control bytes. It then quotes the path and applies the
 * desktop string escapes. text wraps the result in an entry whose Name is the file name without
 * ".desktop". write puts that text in a temporary file beside the entry and renames it over the
 * entry. remove unlinks the entry.
 */
#include "platform/AutoStartEntry.h"

#include "platform/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

const char* const kSystemAutostartFolder = "/etc/xdg/autostart";

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        unsigned code;
        unsigned min;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The lead byte needs `extra` bytes after it. Example: E2 82 at the end leaves 2 bytes,
        // which is not more than 2, so the text is rejected.
        if (text.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Lead bytes F5 to F7
        // pass the mask but decode above 0x10FFFF.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Inside the quotes, which are always written, these take a backslash.
bool escapedInQuotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
    if (!isValidUtf8(argument)) {
        return {};
    }
    // Quoting rule first, then the string escapes, which readers undo first.
    std::string quoted = "\"";
    for (char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, line feed and carriage return are allowed because the second pass writes them as
        // \t, \n and \r.
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            return {};
        }
        if (escapedInQuotes(c)) {
            quoted.push_back('\\');
        } else if (c == '%') {
            // "%" is doubled so that readers do not take it as a field code.
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');

    // This pass also doubles the backslashes added in the first pass. Example: a"b is quoted to
    // "a\"b" and escaped to "a\\"b".
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

AutoStartEntry::AutoStartEntry(std::string folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

std::string AutoStartEntry::path() const {
    return folder_ + "/" + fileName_;
}

std::string AutoStartEntry::text(const std::string& executable) const {
    // An empty path gives no entry, rather than an Exec of "".
    const std::string exec = executable.empty() ? std::string() : desktopExecArgument(executable);
    if (exec.empty()) {
        return {};
    }
    std::string name = fileName_;
    const std::string suffix = ".desktop";
    // Example: "app.desktop" gives Name=app. A file named just ".desktop" keeps its whole name,
    // since the name must be longer than the suffix.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           name + "\nExec=" + exec + "\n";
}

bool AutoStartEntry::write(const std::string& executable) const {
    const std::string content = text(executable);
    if (content.empty()) {
        return false;
    }
    // A temporary file beside the entry, renamed over it once complete.
    std::string temp = path() + ".XXXXXX";
    // mkstemp fills in the X's in place. The file sits in the entry's own folder, so rename
    // replaces the entry in one step.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file 0600; fchmod makes it readable to all. fsync runs before the
    // rename, so the entry never appears without its content.
    bool ok =
        fchmod(fd, 0644) == 0 && writeAll(fd, content.data(), content.size()) && fsync(fd) == 0;
    // close runs even after an earlier failure, and its own failure also counts.
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path().c_str()) == 0;
    if (!ok) {
        // Any failure removes the temporary file, and the existing entry stays untouched.
        unlink(temp.c_str());
    }
    return ok;
}

bool AutoStartEntry::remove() const {
    return unlink(path().c_str()) == 0;
}

}  // namespace platform
