#pragma once

#include <SimpleIni.h>
#include <memory>

class QString;

// The settings document of "rigwatch.ini": SimpleIni's wide-character,
// case-insensitive document with UTF-8 storage, several values per key and
// no multi-line values. Its strings are UTF-16 (char16_t).
std::unique_ptr<CSimpleIniW> newSettingsDocument();

enum class SettingsLoad {
    Loaded,      // the document holds the file
    Missing,     // no file at the path; the document is empty
    Unreadable,  // something is at the path that does not load; empty
};

// Empties `document` and loads the file at `path` into it. A UTF-8 signature
// at the start is skipped; an empty file is an empty document. Bytes that are
// not UTF-8, and NUL bytes, read as U+FFFD and every key is read;
// `replacedBytes`, when given, tells whether there were any. Only a regular
// file of at most platform::kMaxReadBytes loads: for anything else at the path
// (a folder, FIFO, device, larger file, or one the system will not read) an
// Error line names the path and the cause. Nothing is thrown.
SettingsLoad loadSettingsDocument(CSimpleIniW& document, const QString& path,
                                  bool* replacedBytes = nullptr);

// Saves the whole document to `path` (saveSettingsFile, views/SettingsFile.h).
// A save that writes nothing logs an Error line with the path and the reason;
// earlier bytes kept beside the file are named in an Info line.
bool saveSettingsDocument(const CSimpleIniW& document, const QString& path);

// The Error line that the file at `path` holds bytes that could not be read.
void logReplacedSettingsBytes(const QString& path);
