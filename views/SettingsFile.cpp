#include "views/SettingsFile.h"

#include "common/FileSave.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QTextCodec>
#include <cstring>
#include <string>

namespace {

QByteArray withCrLf(const std::string& text) {
    QByteArray out;
    out.reserve(static_cast<int>(text.size() + text.size() / 16));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append('\r');
        }
        out.append(text[i]);
    }
    return out;
}

// Keeps the bytes of the file at `path` in `backup` when they do not read
// cleanly. False, with the reason, when the file may not be replaced.
bool keepDamagedBytes(const QString& path, const QString& backup, SettingsSaveReport& report) {
    const platform::FileBytes current =
        platform::readRegularFile(QFile::encodeName(path).toStdString());
    switch (current.check.state) {
        case platform::FileState::Missing:
            return true;
        case platform::FileState::Regular:
            break;
        default:
            report.error = QString::fromStdString(current.check.cause);
            return false;
    }
    const std::string& bytes = current.bytes;
    if (settingsBytesClean(bytes.data(), static_cast<int>(bytes.size()))) {
        return true;
    }
    QString error;
    if (!saveWholeFile(backup, QByteArray(bytes.data(), static_cast<int>(bytes.size())), &error)) {
        report.error =
            QStringLiteral("its earlier bytes cannot be kept in %1: %2").arg(backup, error);
        return false;
    }
    report.backupPath = backup;
    return true;
}

}  // namespace

bool saveSettingsFile(const CSimpleIniW& settings, const QString& path,
                      SettingsSaveReport* report) {
    SettingsSaveReport local;
    SettingsSaveReport& out = report ? *report : local;
    out = SettingsSaveReport();
    std::string text;
    if (settings.Save(text, false) != SI_OK) {
        out.error = QStringLiteral("the settings cannot be written as text");
        return false;
    }
    if (!keepDamagedBytes(path, path + QStringLiteral(".bak"), out)) {
        return false;
    }
    return saveWholeFile(path, withCrLf(text), &out.error);
}

bool settingsBytesClean(const char* bytes, int size) {
    if (std::memchr(bytes, '\0', static_cast<std::size_t>(size))) {
        return false;
    }
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes, size, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QByteArray readableSettingsBytes(const char* bytes, int size) {
    QByteArray readable(bytes, size);
    readable.replace(QByteArray(1, '\0'), QByteArrayLiteral("\xEF\xBF\xBD"));
    return readable;
}
