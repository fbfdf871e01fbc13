/*
 * Lists the entries of one folder whose names match a wildcard pattern. In the pattern, "*"
 * matches any run, "?" matches one UTF-8 character, and every other byte must match exactly.
 * findFiles skips "." and ".." and records for each match whether it is a directory.
 */
#include "platform/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Length of the UTF-8 sequence that starts at `s` (1 for a stray byte).
std::size_t sequenceLength(const char* s, std::size_t left) {
    const unsigned char c = static_cast<unsigned char>(*s);
    // Example: lead byte E2 means 3 bytes; a continuation byte on its own counts as 1.
    std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > left) {
        return 1;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Greedy matching with one backtrack point: the last "*" seen.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            // "?" takes a whole character, so "é" (two bytes) counts as one.
            n += sequenceLength(name.data() + n, name.size() - n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // On a mismatch after a "*", the star absorbs one more character and matching resumes
            // just after it.
            p = starP + 1;
            starN += sequenceLength(name.data() + starN, name.size() - starN);
            n = starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<FoundFile> findFiles(const std::string& folder, const std::string& pattern) {
    std::vector<FoundFile> found;
    DIR* dir = opendir(folder.c_str());
    // An unreadable folder gives an empty list, the same as no matches.
    if (!dir) {
        return found;
    }
    while (const struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name)) {
            continue;
        }
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems leave d_type unknown; fstatat does not follow links, so a link to a
        // folder counts as no directory.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDirectory = fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(st.st_mode);
        }
        found.push_back(FoundFile{name, isDirectory});
    }
    closedir(dir);
    return found;
}

}  // namespace platform
