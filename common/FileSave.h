#pragma once

class QByteArray;
class QString;

// Replaces the whole file at `path` with `bytes`. They go to a temporary file
// beside it that is then renamed over it, so a crash leaves the old file
// whole; when the folder takes no new file (read-only, but the file writable)
// the file is written in place instead. Only a regular file of at most
// platform::kMaxReadBytes, or no file, is replaced: a folder, FIFO, device or
// larger file at the path is kept. False, with the reason in `error`, when
// nothing was written.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error);
