#include "views/SettingsFile.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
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

}  // namespace

bool saveSettingsFile(const CSimpleIniW& settings, const QString& path) {
    std::string text;
    if (settings.Save(text, false) != SI_OK) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = withCrLf(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
