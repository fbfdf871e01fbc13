#include "app/ReportDetail.h"

#include "common/TextConversions.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace {

// Written as a text-mode stream writes it: every line feed becomes CR LF.
QByteArray fileContent(const ReportDetailMap& map) {
    QByteArray content;
    for (const auto& entry : map) {
        for (const char c : entry.first + "|" + entry.second) {
            if (c == '\n') {
                content.append('\r');
            }
            content.append(c);
        }
        content.append("\r\n", 2);
    }
    return content;
}

// One line as a text-mode read gives it: without its line feed and without the
// carriage return of a CR LF pair.
std::string lineText(const QByteArray& bytes) {
    int length = bytes.size();
    if (length > 0 && bytes[length - 1] == '\n') {
        --length;
        if (length > 0 && bytes[length - 1] == '\r') {
            --length;
        }
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(length));
}

}  // namespace

void saveReportDetail(const std::string& path, const ReportDetailMap& map) {
    // Written beside the file and renamed over it, so a crash mid-write leaves
    // the previous map in place.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QByteArray content = fileContent(map);
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void loadReportDetail(const std::string& path, ReportDetailMap& map) {
    map.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        if (bytes.isEmpty()) {
            break;
        }
        const std::vector<std::string> pieces = splitByRegex(lineText(bytes), "[|]");
        if (pieces.size() == 2 && !pieces[0].empty()) {
            map.emplace(pieces[0], pieces[1]);
        }
    }
}
