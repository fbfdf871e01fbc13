#include "app/SettingsDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextCodec>

std::unique_ptr<CSimpleIniW> newSettingsDocument() {
    return std::make_unique<CSimpleIniW>(true, true, false);
}

SettingsLoad loadSettingsDocument(CSimpleIniW& document, const QString& path) {
    document.Reset();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return SettingsLoad::Missing;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return SettingsLoad::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return SettingsLoad::Unreadable;
    }
    // The converter replaces bad bytes without an error, so check first.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0) {
        return SettingsLoad::Unreadable;
    }
    if (document.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) < 0) {
        document.Reset();
        return SettingsLoad::Unreadable;
    }
    return SettingsLoad::Loaded;
}
