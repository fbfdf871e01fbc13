#include "logging/Logger.h"

#include "common/Utf.h"
#include "platform/Directory.h"
#include "platform/DiskSpace.h"
#include "platform/FileSearch.h"
#include "platform/ModulePath.h"
#include "platform/RemoveFile.h"

#include <cstring>
#include <ctime>
#include <cwchar>
#include <limits>
#include <string>

namespace liblog {

namespace {

constexpr wchar_t kLogFolder[] = L"log/";
constexpr char kLogFolderBytes[] = "log/";
constexpr wchar_t kDefaultBaseName[] = L"rvlog";
constexpr char kByteOrderMark[] = {'\xFF', '\xFE'};
constexpr std::int64_t kHour100ns = 36000000000LL;
constexpr std::int64_t kNoSizeCheckYet = std::numeric_limits<std::int64_t>::min();

// The prefix of a line: the time, then the level's tag; only the time for an
// unknown level.
const wchar_t* prefixFormat(unsigned level) {
    switch (level) {
        case Debug:
            return L"%02d:%02d:%02d [Debug] ";
        case Info:
            return L"%02d:%02d:%02d [Info] ";
        case Warning:
            return L"%02d:%02d:%02d [Warning] ";
        case Error:
            return L"%02d:%02d:%02d [Error] ";
        default:
            return L"%02d:%02d:%02d ";
    }
}

// UTF-16 units of one wide character as utf::utf16Length counts them.
std::size_t units(wchar_t c) {
    const auto v = static_cast<std::uint32_t>(c);
    return v >= 0x10000 && v <= 0x10FFFF ? 2 : 1;
}

bool isHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

bool fitsPath(const wchar_t* text) {
    return utf::utf16Length(text, std::wcslen(text)) < static_cast<std::size_t>(kPathUnits);
}

// The clock read once: seconds since 1970 and the local time of that second.
struct Now {
    std::int64_t seconds;
    platform::LocalTime local;
};

Now readNow() {
    const auto seconds = static_cast<std::int64_t>(platform::clock().utcTime100ns() / 10000000ULL);
    return Now{seconds, platform::toLocalTime(static_cast<std::time_t>(seconds))};
}

// The log folder as the file system names it: the executable's folder as its
// bytes stand (not necessarily UTF-8) and "log/". Empty when the folder is
// unknown or its wide form does not fit the path buffer.
std::string logFolder() {
    const std::string folder = platform::executableDir();
    if (folder.empty() || utf::utf16Length(utf::fromUtf8(folder + kLogFolderBytes)) >=
                              static_cast<std::size_t>(kPathUnits)) {
        return std::string();
    }
    return folder + kLogFolderBytes;
}

bool sameDate(const platform::LocalTime& a, const platform::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The fields of a log file's name behind its base name:
// "-YYYYMMDD-NN.log". Fields are read in order, each from its digits (the
// date fields from at most 4, 2 and 2); reading stops at the first that does
// not convert, and the rest stay 0. The index counts only with every digit
// of it and the ".log" that ends the name.
struct NameFields {
    int count = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    std::uint32_t index = 0;
};

NameFields parseNameSuffix(const char* s) {
    NameFields f;
    auto digits = [&s](std::size_t maxWidth, std::uint64_t& value) {
        std::size_t n = 0;
        value = 0;
        while (n < maxWidth && s[n] >= '0' && s[n] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(s[n] - '0');
            ++n;
        }
        s += n;
        return n > 0;
    };
    std::uint64_t v = 0;
    if (*s++ != '-' || !digits(4, v)) {
        return f;
    }
    f.year = static_cast<int>(v);
    f.count = 1;
    if (!digits(2, v)) {
        return f;
    }
    f.month = static_cast<int>(v);
    f.count = 2;
    if (!digits(2, v)) {
        return f;
    }
    f.day = static_cast<int>(v);
    f.count = 3;
    if (*s++ != '-' || !digits(10, v) || v > std::numeric_limits<std::uint32_t>::max() ||
        std::strcmp(s, ".log") != 0) {
        return f;
    }
    f.index = static_cast<std::uint32_t>(v);
    f.count = 4;
    return f;
}

// Midnight at the start of a date as the C runtime sees it (standard time).
std::time_t midnight(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = 0;
    return mktime(&tm);
}

}  // namespace

CLogger::CLogger(LogCallback callback, bool debugEnabled, int keepDays)
    : m_pathFormat(L"%ls%ls-%04d%02d%02d-%02u.log"),
      m_suffixFormat(L"-%04d%02d%02d-%02u.log"),
      m_openDate(),
      m_baseName(),
      m_filePath(),
      m_callback(callback),
      m_debugEnabled(debugEnabled),
      m_keepDays(keepDays),
      m_index(0),
      m_lastSizeCheck(kNoSizeCheckYet) {
    std::wcscpy(m_baseName, kDefaultBaseName);
}

CLogger::~CLogger() {
    closeFile();
}

void CLogger::SetLogName(const wchar_t* name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (name && *name) {
        closeFile();
        if (fitsPath(name)) {
            std::wcscpy(m_baseName, name);
        } else {
            m_baseName[0] = L'\0';
        }
    }
    m_index = FindLastIndex();
}

void CLogger::WriteRaw(const wchar_t* text, int length) {
    if (!text || length < -1) {
        return;
    }
    std::size_t n = 0;
    if (length == -1) {
        n = std::wcslen(text);
    } else {
        // `length` counts UTF-16 units; a pair it would split is left out, and
        // the text ends at its terminator whatever the length says.
        for (auto left = static_cast<std::size_t>(length);
             left > 0 && text[n] != L'\0' && units(text[n]) <= left; ++n) {
            left -= units(text[n]);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (OpenLogFile()) {
        writeUtf16(text, n);
    }
}

const wchar_t* CLogger::BuildLogPath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return formatLogPath(readNow().local, nullptr);
}

bool CLogger::IsDayChanged() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return closeIfNewDay(readNow().local);
}

bool CLogger::IsFileTooLarge() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return rollIfTooLarge();
}

bool CLogger::HasEnoughDiskSpace() const {
    std::uint64_t freeBytes = 0;
    return !platform::freeDiskBytes(platform::executableDir(), freeBytes) ||
           freeBytes > kLowDiskBytes;
}

bool CLogger::GetModuleDirectory(wchar_t* path, const wchar_t* append) {
    path[0] = L'\0';
    const std::wstring dir = utf::fromUtf8(platform::executableDir());
    if (dir.empty()) {
        return false;
    }
    std::wstring full = dir;
    if (append) {
        full += append;
    }
    if (utf::utf16Length(full) >= static_cast<std::size_t>(kPathUnits)) {
        return false;
    }
    std::wcscpy(path, full.c_str());
    return true;
}

void CLogger::closeFile() {
    m_file.close();
}

bool CLogger::closeIfNewDay(const platform::LocalTime& now) {
    if (!m_file.isOpen() || sameDate(now, m_openDate)) {
        return false;
    }
    closeFile();
    // 0 on a day without files yet; a day returned to (a clock set back and
    // forward again) goes on at its highest index.
    m_index = FindLastIndex(&now);
    return true;
}

bool CLogger::rollIfTooLarge() {
    std::uint64_t size = 0;
    if (!m_file.isOpen() || !m_file.size(size) || size <= kSizeStep) {
        return false;
    }
    closeFile();
    ++m_index;
    return true;
}

const wchar_t* CLogger::formatLogPath(const platform::LocalTime& now, std::string* fsPath) {
    m_filePath[0] = L'\0';
    const std::string folderBytes = logFolder();
    wchar_t folder[kPathUnits];
    if (!m_baseName[0] || folderBytes.empty() || !GetModuleDirectory(folder, kLogFolder)) {
        return nullptr;
    }
    // A failure shows as a failed open.
    platform::createDirectories(folderBytes);
    const int n = std::swprintf(m_filePath, kPathUnits, m_pathFormat, folder, m_baseName, now.year,
                                now.month, now.day, static_cast<unsigned>(m_index));
    if (n < 0 || !fitsPath(m_filePath)) {
        m_filePath[0] = L'\0';
        return nullptr;
    }
    if (fsPath) {
        // Only the name behind the folder is converted.
        const wchar_t* name = m_filePath + std::wcslen(folder);
        *fsPath = folderBytes + utf::toUtf8(name, std::wcslen(name));
    }
    return m_filePath;
}

bool CLogger::OpenLogFile() {
    const Now time = readNow();
    const platform::LocalTime& now = time.local;
    closeIfNewDay(now);

    // The size is read at most once in kSizeCheckSeconds. A clock set back
    // makes the check due at once rather than stalling it.
    const std::int64_t seconds = time.seconds;
    if (m_lastSizeCheck == kNoSizeCheckYet) {
        m_lastSizeCheck = seconds;
    } else if (seconds - m_lastSizeCheck > kSizeCheckSeconds || seconds < m_lastSizeCheck) {
        rollIfTooLarge();
        m_lastSizeCheck = seconds;
    }

    if (m_file.isOpen()) {
        return true;
    }
    CleanupLogFiles(now);
    std::string path;
    if (!formatLogPath(now, &path) ||
        !m_file.open(path, kByteOrderMark, sizeof kByteOrderMark, sizeof(char16_t))) {
        return false;
    }
    m_openDate = now;
    return true;
}

std::uint32_t CLogger::FindLastIndex(const platform::LocalTime* date) const {
    const std::string folder = logFolder();
    if (!m_baseName[0] || folder.empty()) {
        return 0;
    }
    const std::string base = utf::toUtf8(m_baseName, std::wcslen(m_baseName));
    std::uint32_t last = 0;
    for (const platform::FoundFile& f : platform::findFiles(folder, base + "*.log")) {
        if (f.isDirectory || f.name.compare(0, base.size(), base) != 0) {
            continue;
        }
        const NameFields fields = parseNameSuffix(f.name.c_str() + base.size());
        if (date &&
            (fields.year != date->year || fields.month != date->month || fields.day != date->day)) {
            continue;
        }
        if (fields.count == 4 && fields.index > last) {
            last = fields.index;
        }
    }
    return last;
}

void CLogger::CleanupLogFiles(const platform::LocalTime& now) {
    const std::string folder = logFolder();
    if (!m_baseName[0] || folder.empty()) {
        return;
    }
    const bool diskLow = !HasEnoughDiskSpace();
    const std::int64_t limit = static_cast<std::int64_t>(platform::clock().utcTime100ns()) -
                               static_cast<std::int64_t>(m_keepDays) * 24 * kHour100ns;
    const std::string base = utf::toUtf8(m_baseName, std::wcslen(m_baseName));

    for (const platform::FoundFile& f : platform::findFiles(folder, base + "*.log")) {
        if (f.isDirectory || f.name.compare(0, base.size(), base) != 0) {
            continue;
        }
        const NameFields n = parseNameSuffix(f.name.c_str() + base.size());
        if (n.count == 0 || n.year < 1900 || n.month < 1) {
            continue;
        }
        bool remove;
        if (static_cast<std::int64_t>(midnight(n.year, n.month, n.day)) * 10000000LL < limit) {
            remove = true;
        } else if (n.index == 0) {
            remove = false;
        } else if (n.year == now.year && n.month == now.month && n.day == now.day) {
            // Today's index 0 and the current index down to three below it
            // stay, and so do indexes above the current one.
            remove = n.index < m_index && m_index - n.index >= 4;
        } else {
            remove = diskLow;
        }
        if (remove) {
            platform::removeFile(folder + f.name);
        }
    }
}

void CLogger::writeLine(unsigned level, const wchar_t* format, va_list args) {
    // The line: prefix and message, at most kLineUnits - 3 UTF-16 units, then
    // "\r\n" and the terminator.
    constexpr std::size_t kTextUnits = kLineUnits - 3;
    wchar_t line[kLineUnits];
    // The time of the line only; the file it goes to is settled under the lock.
    const platform::LocalTime now = readNow().local;
    const int written =
        std::swprintf(line, kLineUnits - 1, prefixFormat(level), now.hour, now.minute, now.second);
    const std::size_t prefix = written > 0 ? static_cast<std::size_t>(written) : 0;
    std::size_t length = prefix;

    // Room for the message in wide characters, terminator included.
    const std::size_t room = kTextUnits + 1 - length;
    wchar_t* message = line + length;
    message[0] = L'\0';
    bool cut = false;
    if (format) {
        va_list again;
        va_copy(again, args);
        int n = std::vswprintf(message, room, format, args);
        if (n < 0) {
            // Too long, or a conversion failed: keep what was written.
            std::wmemset(message, L'\0', room);
            std::vswprintf(message, room, format, again);
            message[room - 1] = L'\0';
            n = static_cast<int>(std::wcslen(message));
            cut = true;
        }
        va_end(again);
        length += static_cast<std::size_t>(n);
    }

    // Characters outside the BMP take two units each in the file.
    std::size_t total = utf::utf16Length(line, length);
    while (total > kTextUnits && length > prefix) {
        total -= units(line[--length]);
        cut = true;
    }
    if (cut && length > prefix && isHighSurrogate(line[length - 1])) {
        --length;  // no half of a pair at the cut
    }
    line[length++] = L'\r';
    line[length++] = L'\n';
    line[length] = L'\0';

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (OpenLogFile()) {
            writeUtf16(line, length);
        }
    }
    if (m_callback) {
        m_callback(static_cast<int>(level), line);
    }
}

bool CLogger::writeUtf16(const wchar_t* text, std::size_t length) {
    std::string bytes(4 * length, '\0');  // room for a surrogate pair each
    return m_file.write(bytes.data(), utf::encodeUtf16Le(text, length, &bytes[0]));
}

CLogger* CreateLogger(const wchar_t* baseName, LogCallback callback, bool debugEnabled,
                      int keepDays) {
    CLogger* logger = new CLogger(callback, debugEnabled, keepDays);
    logger->SetLogName(baseName);
    return logger;
}

void WriteLog(CLogger* logger, unsigned level, const wchar_t* format, ...) {
    if (!logger || (level == Debug && !logger->m_debugEnabled)) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->writeLine(level, format, args);
    va_end(args);
}

void DestroyLogger(CLogger** holder) {
    if (holder && *holder) {
        delete *holder;
        *holder = nullptr;
    }
}

}  // namespace liblog
