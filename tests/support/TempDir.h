#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing "/".
    const std::string& path() const { return path_; }
    // path() + name.
    std::string file(const std::string& name) const { return path_ + name; }

    // Writes `content` to path() + name, creating folders on the way.
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// The names of the entries of `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder);

// Makes the code under test see `dir` as the executable's folder while the
// object lives, then the folder seen before it (scopes nest).
class ScopedExecutableDir {
public:
    explicit ScopedExecutableDir(const std::string& dir);
    ~ScopedExecutableDir();
    ScopedExecutableDir(const ScopedExecutableDir&) = delete;
    ScopedExecutableDir& operator=(const ScopedExecutableDir&) = delete;

private:
    std::string previous_;
};

}  // namespace testsupport
