#pragma once

#include <SimpleIni.h>
#include <QString>

// What a settings save did beyond its result.
struct SettingsSaveReport {
    QString error;       // why nothing was written; empty after a save
    QString backupPath;  // where the file's earlier bytes were kept, if they were
};

// Writes the whole settings document to `path` as UTF-8 without a byte-order
// mark, lines ending in CR LF, through saveWholeFile (common/FileSave.h): the
// old file is replaced whole or, when the folder takes no new file, written in
// place. When the file it replaces holds bytes that do not read cleanly
// (settingsBytesClean), those bytes are first copied to `path` + ".bak"; when
// they cannot be copied, or the file cannot be read, nothing is written.
// False when nothing was written.
bool saveSettingsFile(const CSimpleIniW& settings, const QString& path,
                      SettingsSaveReport* report = nullptr);

// Whether the bytes of a settings file are UTF-8 throughout with no NUL byte.
bool settingsBytesClean(const char* bytes, int size);
// The bytes as the document reads them whole: each NUL byte, where it would
// stop, becomes U+FFFD in UTF-8. Sequences that are not UTF-8 stay; the
// document's converter reads each as U+FFFD.
QByteArray readableSettingsBytes(const char* bytes, int size);
