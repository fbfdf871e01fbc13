#include "views/HeaderColumn.h"

#include "platform/Clock.h"
#include "views/HardwareColumns.h"

#include <QCoreApplication>
#include <ctime>
#include <initializer_list>

namespace {

struct ColumnTexts {
    int column;
    const char* title;
    const char* widthKey;
};

// The visible columns of one header, all in `context` and aligned alike.
HeaderColumnMap makeHeader(const char* context, int alignment,
                           std::initializer_list<ColumnTexts> columns) {
    const QString ctx = QString::fromUtf8(context);
    HeaderColumnMap map;
    for (const ColumnTexts& c : columns) {
        map.emplace(c.column, HeaderColumn(ctx, QString::fromUtf8(c.title), alignment, true,
                                           QString::fromUtf8(c.widthKey)));
    }
    return map;
}

QString translate(const QString& context, const QString& text) {
    return QCoreApplication::translate(context.toUtf8().constData(), text.toUtf8().constData(),
                                       nullptr, -1);
}

const QString kDefaultGroupKey = QStringLiteral("{0191103D-19D8-4F13-A647-BCD04DF9DE35}");

}  // namespace

const HeaderColumnMap g_hardwareHeaderMap =
    makeHeader("_t_HardwareHeaderMap", Qt::AlignLeft,
               {
                   {NameColumn, "Name", "Name_60"},
                   {GroupColumn, "Group", "Group_80"},
                   {MainboardColumn, "Mainboard", "Mainboard_150"},
                   {CpuColumn, "CPU", "CPU_150"},
                   {DisplayColumn, "Display Card", "Display Card_150"},
                   {MemoryColumn, "Memory", "Memory_80"},
                   {ResolutionColumn, "DPI", "DPI_80"},
                   {RefreshRateColumn, "Refresh Rate", "Refresh Rate_80"},
                   {NetSpeedColumn, "Net Adaptor", "Net Adaptor_80"},
                   {CpuTemperatureColumn, "CPU Temperature", "CPU Temperature_80"},
                   {GpuTemperatureColumn, "GPU Temperature", "GPU Temperature_80"},
                   {TimeChangedColumn, "Time Changed", "Time Changed_140"},
               });
const HeaderColumnMap g_hardwareDetailHeader =
    makeHeader("_t_hardwareHeader", Qt::AlignHCenter,
               {
                   {0, "Hardware Type", "Hardware Type_70"},
                   {1, "Previous Hardware", "Previous Hardware_194"},
                   {2, "Current Hardware", "Current Hardware_194"},
               });

QString headerTitle(const QString& context, const QString& title) {
    return translate(context, title);
}

int headerWidth(const QString& widthContext, const QString& widthKey) {
    QString text = translate(widthContext, widthKey);
    if (text.isEmpty()) {
        text = widthKey;
    }
    const int bar = text.lastIndexOf(QLatin1Char('_'));
    const QString tail = text.right(text.size() - bar - 1);
    bool ok = false;
    const int width = tail.toInt(&ok, 10);
    return ok ? width : 0;
}

bool formatTime(std::uint32_t seconds, QString& out) {
    if (seconds == 0) {
        return false;
    }
    const platform::LocalTime t = platform::toLocalTime(static_cast<std::time_t>(seconds));
    out = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                            t.minute, t.second);
    return true;
}

bool groupLess(const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
    if (a.first == kDefaultGroupKey) {
        return true;
    }
    if (b.first == kDefaultGroupKey) {
        return false;
    }
    return a.second.toLower() < b.second.toLower();
}
