#include "app/SettingsDocument.h"

#include "app/Globals.h"
#include "app/QtConversions.h"
#include "platform/RegularFile.h"
#include "views/SettingsFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <exception>

namespace {

void logNotLoaded(const QString& path, const std::string& cause) {
    liblog::WriteLog(g_logger, liblog::Error, L"settings file[%ls] does not load: %ls.",
                     qstringToStdWString(path).c_str(),
                     qstringToStdWString(QString::fromStdString(cause)).c_str());
}

}  // namespace

std::unique_ptr<CSimpleIniW> newSettingsDocument() {
    return std::make_unique<CSimpleIniW>(true, true, false);
}

SettingsLoad loadSettingsDocument(CSimpleIniW& document, const QString& path, bool* replacedBytes) {
    document.Reset();
    if (replacedBytes) {
        *replacedBytes = false;
    }
    if (path.isEmpty()) {
        return SettingsLoad::Missing;
    }
    const platform::FileBytes file =
        platform::readRegularFile(QFile::encodeName(path).toStdString());
    switch (file.check.state) {
        case platform::FileState::Regular:
            break;
        case platform::FileState::Missing:
            return SettingsLoad::Missing;
        default:
            logNotLoaded(path, file.check.cause);
            return SettingsLoad::Unreadable;
    }
    const char* data = file.bytes.data();
    int size = static_cast<int>(file.bytes.size());
    // The library would stop at a NUL, so those become U+FFFD first; its
    // converter reads the other bytes that are not UTF-8 as U+FFFD itself.
    const bool clean = settingsBytesClean(data, size);
    QByteArray readable;
    if (!clean) {
        readable = readableSettingsBytes(data, size);
        data = readable.constData();
        size = readable.size();
    }
    try {
        if (document.LoadData(data, static_cast<size_t>(size)) < 0) {
            document.Reset();
            logNotLoaded(path, "it cannot be read as settings text");
            return SettingsLoad::Unreadable;
        }
    } catch (const std::exception& e) {
        document.Reset();
        logNotLoaded(path, e.what());
        return SettingsLoad::Unreadable;
    }
    if (replacedBytes) {
        *replacedBytes = !clean;
    }
    return SettingsLoad::Loaded;
}

bool saveSettingsDocument(const CSimpleIniW& document, const QString& path) {
    SettingsSaveReport report;
    const bool saved = saveSettingsFile(document, path, &report);
    if (!report.backupPath.isEmpty()) {
        liblog::WriteLog(
            g_logger, liblog::Info, L"settings file[%ls]: its earlier bytes are kept in [%ls].",
            qstringToStdWString(path).c_str(), qstringToStdWString(report.backupPath).c_str());
    }
    if (!saved) {
        liblog::WriteLog(g_logger, liblog::Error, L"save file[%ls] failed: %ls.",
                         qstringToStdWString(path).c_str(),
                         qstringToStdWString(report.error).c_str());
    }
    return saved;
}

void logReplacedSettingsBytes(const QString& path) {
    liblog::WriteLog(g_logger, liblog::Error,
                     L"settings file[%ls] holds bytes that could not be read.",
                     qstringToStdWString(path).c_str());
}
