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
    Unreadable,  // the file exists but cannot be read or is not UTF-8; empty
};

// Empties `document` and loads the file at `path` into it. A UTF-8 signature
// at the start is skipped; an empty file is an empty document.
SettingsLoad loadSettingsDocument(CSimpleIniW& document, const QString& path);
