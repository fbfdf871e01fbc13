#include "app/SaveLeftovers.h"

#include "app/Globals.h"
#include "app/QtConversions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace {

// Qt 5 draws the six characters from A-Z and a-z.
constexpr int kRandomLength = 6;

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

bool isSaveLeftover(const QString& name, const QString& target) {
    if (name.size() != target.size() + 1 + kRandomLength || !name.startsWith(target) ||
        name[target.size()] != u'.') {
        return false;
    }
    const QStringView random = QStringView(name).mid(target.size() + 1);
    for (const QChar c : random) {
        if (!isAsciiLetter(c)) {
            return false;
        }
    }
    // A word such as "backup", "Backup" or "BACKUP" is kept: it may be the
    // operator's own copy. That leaves about one leftover in twenty.
    const bool restLower = random.mid(1).toString() == random.mid(1).toString().toLower();
    const bool allUpper = random.toString() == random.toString().toUpper();
    return !restLower && !allUpper;
}

void removeSaveLeftovers(const QString& folder) {
    const QStringList targets = {QStringLiteral("rigwatch.ini"), QStringLiteral("rigwatch.ini.bak"),
                                 QStringLiteral("reportdetail.ini")};
    const QDir dir(folder);
    // Regular files only: a link, folder or FIFO of such a name is nothing a
    // save made.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        bool leftover = false;
        for (const QString& target : targets) {
            leftover = leftover || isSaveLeftover(entry.fileName(), target);
        }
        if (!leftover) {
            continue;
        }
        const std::wstring path = qstringToStdWString(entry.filePath());
        if (QFile::remove(entry.filePath())) {
            liblog::WriteLog(g_logger, liblog::Info, L"removed unfinished save[%ls].",
                             path.c_str());
        } else {
            liblog::WriteLog(g_logger, liblog::Warning, L"cannot remove unfinished save[%ls].",
                             path.c_str());
        }
    }
}
