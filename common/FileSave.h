#pragma once

class QByteArray;
class QString;

// Replaces the whole file at `path` with `bytes`. They go to a temporary file
// beside it that is renamed over it only once every byte reached it, so a
// crash or a full disk leaves the old file whole; when the folder takes no
// new file (read-only, but the file writable) the file is written in place,
// with room for the new bytes reserved first. Only a regular file (of any
// size), or no file, is replaced: a folder, FIFO or device at the path is
// kept. False, with the reason in `error`, when nothing was written.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error);
