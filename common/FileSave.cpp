#include "common/FileSave.h"

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <string>

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    }
    return false;
}

// Every byte written to the open file, each write reaching it at once.
bool writeAll(QSaveFile& file, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 n = file.write(data, left);
        if (n <= 0) {
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

}  // namespace

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const std::string nativePath = QFile::encodeName(path).toStdString();
    const platform::FileCheck check = platform::checkRegularFile(nativePath);
    const bool missing = check.state == platform::FileState::Missing;
    if (!missing && check.state != platform::FileState::Regular &&
        check.state != platform::FileState::TooLarge) {
        return fail(error, QString::fromStdString(check.cause));
    }
    QSaveFile file(path);
    // Unbuffered: Qt 5.15's commit() renames the temporary file over the old
    // one even when its buffered bytes fail to reach it, so nothing is left
    // to a buffer, and each failed write says why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (missing) {
            return fail(error, file.errorString());
        }
        // The folder takes no new file: the file is written where it stands.
        std::string cause;
        if (!platform::overwriteRegularFile(nativePath, bytes.constData(),
                                            static_cast<std::size_t>(bytes.size()), cause)) {
            return fail(error, QString::fromStdString(cause));
        }
    } else if (!writeAll(file, bytes)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    } else if (!file.commit()) {
        return fail(error, file.errorString());
    }
    if (error) {
        error->clear();
    }
    return true;
}
