#pragma once

namespace testsupport {

// Lets this process write no file beyond `bytes` for the object's life, as a
// full disk would: a write that would pass the limit writes what fits, the
// next fails ("File too large"), and the signal that the limit raises is
// ignored meanwhile. Output that goes to a file stops at the limit too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long previous_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

// Lets this process open no more files for the object's life: the next open
// fails with "Too many open files".
class NoMoreOpenFiles {
public:
    NoMoreOpenFiles();
    ~NoMoreOpenFiles();
    NoMoreOpenFiles(const NoMoreOpenFiles&) = delete;
    NoMoreOpenFiles& operator=(const NoMoreOpenFiles&) = delete;

private:
    unsigned long previous_ = 0;
};

}  // namespace testsupport
