#include "app/ReportDetail.h"

#include "common/TextConversions.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace {

bool isControlCharacter(char32_t c) {
    return c < 0x20 || c == 0x7f;
}

// One line per entry, ended as a text-mode stream ends it: CR LF.
QByteArray fileContent(const ReportDetailMap& map) {
    QByteArray content;
    for (const auto& [key, value] : map) {
        content.append(QByteArray::fromStdString(reportDetailField(key)));
        content.append('|');
        content.append(QByteArray::fromStdString(reportDetailField(value)));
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

std::wstring blankControlCharacters(std::wstring text) {
    for (wchar_t& c : text) {
        if (isControlCharacter(static_cast<char32_t>(c))) {
            c = L' ';
        }
    }
    return text;
}

std::string reportDetailField(std::string bytes) {
    for (char& c : bytes) {
        if (c == '|' || isControlCharacter(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    return bytes;
}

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
            map.emplace(reportDetailField(pieces[0]), reportDetailField(pieces[1]));
        }
    }
}
