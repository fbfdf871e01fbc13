#include "app/ReportDetail.h"

#include "app/Globals.h"
#include "app/QtConversions.h"
#include "common/FileSave.h"
#include "common/TextConversions.h"
#include "common/Utf.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <exception>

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
std::string lineText(const char* bytes, std::size_t length) {
    if (length > 0 && bytes[length - 1] == '\n') {
        --length;
        if (length > 0 && bytes[length - 1] == '\r') {
            --length;
        }
    }
    return std::string(bytes, length);
}

void logNotLoaded(const std::string& path, const std::string& cause) {
    liblog::WriteLog(g_logger, liblog::Error, L"report detail file[%ls] does not load: %ls.",
                     utf::fromUtf8(path).c_str(), utf::fromUtf8(cause).c_str());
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
    QString error;
    if (!saveWholeFile(QString::fromStdString(path), fileContent(map), &error)) {
        liblog::WriteLog(g_logger, liblog::Error, L"save file[%ls] failed: %ls.",
                         utf::fromUtf8(path).c_str(), qstringToStdWString(error).c_str());
    }
}

void loadReportDetail(const std::string& path, ReportDetailMap& map) {
    map.clear();
    const platform::FileBytes file = platform::readRegularFile(
        QFile::encodeName(QString::fromStdString(path)).toStdString(), kMaxReportDetailBytes);
    if (file.check.state != platform::FileState::Regular) {
        if (file.check.state != platform::FileState::Missing) {
            logNotLoaded(path, file.check.cause);
        }
        return;
    }
    try {
        std::size_t start = 0;
        while (start < file.bytes.size()) {
            std::size_t end = file.bytes.find('\n', start);
            end = end == std::string::npos ? file.bytes.size() : end + 1;
            const std::string line = lineText(file.bytes.data() + start, end - start);
            start = end;
            const std::vector<std::string> pieces = splitByRegex(line, "[|]");
            if (pieces.size() == 2 && !pieces[0].empty()) {
                map.emplace(reportDetailField(pieces[0]), reportDetailField(pieces[1]));
            }
        }
    } catch (const std::exception& e) {
        map.clear();
        logNotLoaded(path, e.what());
    }
}
