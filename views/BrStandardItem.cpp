#include "views/BrStandardItem.h"

#include "platform/Inet.h"

#include <QRegularExpression>
#include <QtEndian>

namespace {

bool isDottedQuad(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
    return pattern.match(text).hasMatch();
}

quint32 hostOrderAddress(const QString& text) {
    return qFromBigEndian<quint32>(platform::inetAddr(text.toLatin1().constData()));
}

}  // namespace

bool BrStandardItem::operator<(const QStandardItem& other) const {
    const QVariant od = other.data(Qt::DisplayRole);
    if (od.userType() != QMetaType::QString) {
        return QStandardItem::operator<(other);
    }
    const QString a = cellmarkup::shownText(data(Qt::DisplayRole).toString(),
                                            data(cellmarkup::MarkupRole).toBool());
    const QString b =
        cellmarkup::shownText(od.toString(), other.data(cellmarkup::MarkupRole).toBool());
    if (isDottedQuad(a) && isDottedQuad(b)) {
        return hostOrderAddress(a) < hostOrderAddress(b);
    }
    const QVariant u = data(SortKeyRole);
    const QVariant v = other.data(SortKeyRole);
    if (!u.isValid() || !v.isValid()) {
        return a.toLower() < b.toLower();
    }
    if (a.isEmpty() || b.isEmpty()) {
        return a < b;
    }
    if (u.userType() == QMetaType::QString) {
        return a.toLower() < b.toLower();
    }
    return u.toULongLong() < v.toULongLong();
}

qint64 parseSizeText(const QString& text) {
    struct Unit {
        QRegularExpression pattern;
        qint64 factor;
    };
    static const Unit units[] = {
        {QRegularExpression(
             QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+.*[0-9]*)\\s*GB"))),
         qint64(1) << 30},
        {QRegularExpression(
             QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+.*[0-9]*)\\s*MB"))),
         qint64(1) << 20},
        {QRegularExpression(
             QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+.*[0-9]*)\\s*B"))),
         1},
    };
    for (const Unit& unit : units) {
        const QRegularExpressionMatch match = unit.pattern.match(text);
        if (match.hasMatch()) {
            bool ok = false;
            const int n = match.captured(1).trimmed().toInt(&ok, 10);
            return ok ? qint64(n) * unit.factor : 0;
        }
    }
    return 0;
}
