#pragma once

#include <string>

// Starts the console at log-on (on) or no longer (off): writes or removes the
// machine-wide autostart entry "dariridazuzi.desktop", whose Exec is the
// running executable. True when the entry was written or removed; false
// without the right to the folder, or when there was no entry to remove.
bool setAutoStart(bool on);

// Makes setAutoStart work in `folder` instead of the system's autostart
// folder; an empty folder restores the system's. For tests.
void setAutoStartFolderForTesting(const std::string& folder);
