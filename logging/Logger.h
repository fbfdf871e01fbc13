#pragma once

#include "platform/AppendFile.h"
#include "platform/Clock.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

// Rolling log files of UTF-16LE lines in "log/" beside the executable:
// <base>-YYYYMMDD-NN.log, a new index when a file grows past a size step,
// index 0 on a new day, old files pruned before each open.
namespace liblog {

// Called after every line that WriteLog builds, also when no file could take
// it: the level and the whole line with its "\r\n", valid during the call.
using LogCallback = void (*)(int level, const wchar_t* line);

enum LogLevel : unsigned { Debug = 1, Info = 2, Warning = 3, Error = 4 };

// Buffer sizes, terminator included, in UTF-16 units.
constexpr int kPathUnits = 260;
constexpr int kLineUnits = 8192;
// A file larger than this takes the next index at the next size check.
constexpr std::uint64_t kSizeStep = 209715200;
// Seconds between two size checks, at least.
constexpr std::int64_t kSizeCheckSeconds = 10;
// At or below this many free bytes, indexed files of other days go.
constexpr std::uint64_t kLowDiskBytes = 1073741824;

class CLogger {
public:
    CLogger(LogCallback callback, bool debugEnabled, int keepDays);
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // A non-empty name closes the open file and becomes the base name; the
    // index is then taken from the files on disk in every case. A name longer
    // than 259 UTF-16 units leaves no usable base name: no file opens until a
    // name that fits is given.
    void SetLogName(const wchar_t* name);
    // Writes `length` UTF-16 units of `text` (-1: up to its terminator)
    // unchanged, as UTF-16LE, with no prefix and no line end. A length that
    // ends inside a surrogate pair stops before the pair. No callback.
    void WriteRaw(const wchar_t* text, int length);

    LogCallback GetLogCallback() const { return m_callback; }
    bool IsDebugEnabled() const { return m_debugEnabled; }

    // Creates the folder and puts today's path with the current index into the
    // path buffer. Returns the buffer, or nullptr when the path does not fit
    // or there is no usable base name.
    const wchar_t* BuildLogPath();
    // Closes the open file when the local date is no longer that of the open;
    // the index is then the highest of the new date's files on disk, 0 when
    // it has none. Returns whether it did.
    bool IsDayChanged();
    // Closes the open file and takes the next index when the file is larger
    // than the size step. Returns whether it did.
    bool IsFileTooLarge();
    // False only when the free space beside the executable could be read and
    // is 1 GiB or less.
    bool HasEnoughDiskSpace() const;
    // The executable's folder with a trailing "/" and then `append` (when not
    // null) into the 260-unit buffer `path`. False, with an empty buffer, when
    // the result does not fit or the folder is unknown.
    static bool GetModuleDirectory(wchar_t* path, const wchar_t* append);

private:
    friend void WriteLog(CLogger* logger, unsigned level, const wchar_t* format, ...);

    void writeLine(unsigned level, const wchar_t* format, va_list args);
    bool writeUtf16(const wchar_t* text, std::size_t length);
    void closeFile();
    // IsDayChanged and IsFileTooLarge with m_mutex held.
    bool closeIfNewDay(const platform::LocalTime& now);
    bool rollIfTooLarge();
    // Also gives the path as the file system names it: the folder's bytes as
    // they are, the file name in UTF-8.
    const wchar_t* formatLogPath(const platform::LocalTime& now, std::string* fsPath);
    // With m_mutex held: makes sure a file is open for a line written now. It
    // reads the clock itself, under the lock, so a line whose time was read
    // earlier never takes the series back to an older date.
    bool OpenLogFile();
    // The highest index among the files of the base name, of every date or,
    // with `date`, of that date only; 0 when none.
    std::uint32_t FindLastIndex(const platform::LocalTime* date = nullptr) const;
    void CleanupLogFiles(const platform::LocalTime& now);

    const wchar_t* m_pathFormat;  // folder, base name, year, month, day, index
    // The name behind the base name; the file-name parser reads this grammar
    // digit by digit rather than through the format.
    [[maybe_unused]] const wchar_t* m_suffixFormat;
    // Guards the file, the open date, the base name, the path and the index.
    std::mutex m_mutex;
    platform::AppendFile m_file;
    platform::LocalTime m_openDate;  // local time of the open; zero before the first
    wchar_t m_baseName[kPathUnits];  // empty when the name given did not fit
    wchar_t m_filePath[kPathUnits];
    LogCallback m_callback;
    bool m_debugEnabled;
    int m_keepDays;
    std::uint32_t m_index;
    // Seconds since 1970 of this logger's last size check; set by its first
    // open attempt. A clock set back makes the next check due.
    std::int64_t m_lastSizeCheck;
};

// A new logger for `baseName` (null or empty: "rvlog"). No file is open yet.
CLogger* CreateLogger(const wchar_t* baseName, LogCallback callback, bool debugEnabled,
                      int keepDays);
// Writes one line: the local time, the level's tag, the message formatted from
// the wide printf format (glibc: "%ls" for a wide string) and "\r\n". A null
// logger does nothing; Debug lines only when the logger has them on. A message
// longer than the line buffer is cut so the line still ends with "\r\n".
void WriteLog(CLogger* logger, unsigned level, const wchar_t* format, ...);
// Deletes the logger in `holder` (closing its file) and sets it to null.
void DestroyLogger(CLogger** holder);

}  // namespace liblog
