#pragma once

#include <string>
#include <vector>

namespace platform {

struct FoundFile {
    std::string name;  // name inside the folder, without the folder
    bool isDirectory = false;
};

// Whether `name` matches `pattern` with the Windows wildcards: "*" stands for
// any run of characters, "?" for exactly one; everything else is literal.
bool wildcardMatch(const std::string& pattern, const std::string& name);

// Entries of `folder` whose names match `pattern` ("." and ".." excluded), in
// no particular order. Empty when the folder cannot be read.
std::vector<FoundFile> findFiles(const std::string& folder, const std::string& pattern);

}  // namespace platform
