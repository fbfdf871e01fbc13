#pragma once

#include "service/CaseInsensitiveLess.h"

#include <cstdint>
#include <map>
#include <string>

// The last reported pending change per machine: the machine name in the
// locale's code page to "cpu,mainboard,memory,display" in UTF-8. Names that
// differ only in ASCII case are one key.
using ReportDetailMap = std::map<std::string, std::string, CaseInsensitiveLess>;

// `text` with every control character (U+0000..U+001F, U+007F) replaced by a
// space: client-reported text as a log line may show it.
std::wstring blankControlCharacters(std::wstring text);
// A key or value as the file holds it: every control character and the
// separator "|" replaced by a space, so that each entry is one line that reads
// back as itself. Bytes of the code page or UTF-8 alike.
std::string reportDetailField(std::string bytes);

// The largest report-detail file that is read. The save builds the file's
// bytes in one QByteArray, which holds less than 2 GiB, so every file the
// console wrote is read back, however many machines and texts its map held.
constexpr std::uint64_t kMaxReportDetailBytes = std::uint64_t{1} << 31;

// Rewrites the whole file at `path` (UTF-8 path) through saveWholeFile
// (common/FileSave.h): one "key|value" line per entry in map order, each
// ending in CR LF, key and value as reportDetailField makes them. When nothing
// could be written, an Error line names the path and the reason.
void saveReportDetail(const std::string& path, const ReportDetailMap& map);
// Empties `map` and fills it from the file at `path`, key and value as
// reportDetailField makes them; the first line of a machine wins, malformed
// lines are dropped, a missing file leaves it empty. Only a regular file of at
// most kMaxReportDetailBytes is read: for anything else at the path an Error
// line names it and the cause, and the map stays empty. Nothing is thrown.
void loadReportDetail(const std::string& path, ReportDetailMap& map);
