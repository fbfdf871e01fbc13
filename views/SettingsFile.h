#pragma once

#include <SimpleIni.h>

class QString;

// Writes the whole settings document to `path` as UTF-8 without a byte-order
// mark, lines ending in CR LF. The text goes to a temporary file in the same
// folder that then replaces the old file, so a failed write leaves the old
// file whole. False when nothing was written.
bool saveSettingsFile(const CSimpleIniW& settings, const QString& path);
