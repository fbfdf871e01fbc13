#include "common/FileSave.h"

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    }
    return false;
}

}  // namespace

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const platform::FileCheck check =
        platform::checkRegularFile(QFile::encodeName(path).toStdString());
    if (check.state != platform::FileState::Regular &&
        check.state != platform::FileState::Missing) {
        return fail(error, QString::fromStdString(check.cause));
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(error, file.errorString());
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit()) {
        return fail(error, file.errorString());
    }
    if (error) {
        error->clear();
    }
    return true;
}
