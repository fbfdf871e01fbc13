#pragma once

#include <QPair>
#include <QString>
#include <cstdint>
#include <map>

// One column of a table header. The title and the default width are both
// translatable texts, so a translation can change a column's width too.
struct HeaderColumn {
    QString context;       // translation context of `title`
    QString title;         // English source text of the title
    int alignment = 0;     // horizontal Qt::Alignment; users OR it with Qt::AlignVCenter
    bool visible = true;   // read by nobody
    QString widthContext;  // translation context of `widthKey`, equal to `context`
    QString widthKey;      // the title, "_" and the width in pixels ("Name_60")

    HeaderColumn(const QString& context, const QString& title, int alignment, bool visible,
                 const QString& widthKey)
        : context(context),
          title(title),
          alignment(alignment),
          visible(visible),
          widthContext(context),
          widthKey(widthKey) {}
};

// Column number to header, in ascending column order.
using HeaderColumnMap = std::map<int, HeaderColumn>;

// The twelve columns of the hardware table, context "_t_HardwareHeaderMap".
extern const HeaderColumnMap g_hardwareHeaderMap;
// The three columns of the hardware detail table, context "_t_hardwareHeader".
extern const HeaderColumnMap g_hardwareDetailHeader;

// `title` translated in `context` with the translators installed now.
QString headerTitle(const QString& context, const QString& title);
inline QString headerTitle(const HeaderColumn& column) {
    return headerTitle(column.context, column.title);
}

// The width in pixels: the integer after the last "_" of the translated width
// key (the whole text when it has no "_"). An empty translation counts as the
// key itself; a text that does not end in a number gives 0.
int headerWidth(const QString& widthContext, const QString& widthKey);
inline int headerWidth(const HeaderColumn& column) {
    return headerWidth(column.widthContext, column.widthKey);
}

// Local time of `seconds` since 1970-01-01 UTC as "yyyy-MM-dd HH:mm:ss" into
// `out`. For 0 it returns false and leaves `out` alone.
bool formatTime(std::uint32_t seconds, QString& out);

// Orders (key, name) pairs: the pair with the default group's key first, then
// by lower-cased name.
bool groupLess(const QPair<QString, QString>& a, const QPair<QString, QString>& b);
