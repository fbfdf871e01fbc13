#include "views/HeaderColumn.h"

#include "platform/Clock.h"
#include "views/HardwareColumns.h"

#include <QCoreApplication>
#include <ctime>

namespace {

constexpr int kAlignLeft = Qt::AlignLeft;
constexpr int kAlignHCenter = Qt::AlignHCenter;

HeaderColumnMap makeHardwareHeader() {
    const QString ctx = QStringLiteral("_t_HardwareHeaderMap");
    HeaderColumnMap map;
    auto add = [&](int column, const char* title, const char* widthKey) {
        map.emplace(column, HeaderColumn(ctx, QString::fromUtf8(title), kAlignLeft, true,
                                         QString::fromUtf8(widthKey)));
    };
    add(NameColumn, "Name", "Name_60");
    add(GroupColumn, "Group", "Group_80");
    add(MainboardColumn, "Mainboard", "Mainboard_150");
    add(CpuColumn, "CPU", "CPU_150");
    add(DisplayColumn, "Display Card", "Display Card_150");
    add(MemoryColumn, "Memory", "Memory_80");
    add(ResolutionColumn, "DPI", "DPI_80");
    add(RefreshRateColumn, "Refresh Rate", "Refresh Rate_80");
    add(NetSpeedColumn, "Net Adaptor", "Net Adaptor_80");
    add(CpuTemperatureColumn, "CPU Temperature", "CPU Temperature_80");
    add(GpuTemperatureColumn, "GPU Temperature", "GPU Temperature_80");
    add(TimeChangedColumn, "Time Changed", "Time Changed_140");
    return map;
}

HeaderColumnMap makeDetailHeader() {
    const QString ctx = QStringLiteral("_t_hardwareHeader");
    HeaderColumnMap map;
    auto add = [&](int column, const char* title, const char* widthKey) {
        map.emplace(column, HeaderColumn(ctx, QString::fromUtf8(title), kAlignHCenter, true,
                                         QString::fromUtf8(widthKey)));
    };
    add(0, "Hardware Type", "Hardware Type_70");
    add(1, "Previous Hardware", "Previous Hardware_194");
    add(2, "Current Hardware", "Current Hardware_194");
    return map;
}

QString translate(const QString& context, const QString& text) {
    return QCoreApplication::translate(context.toUtf8().constData(), text.toUtf8().constData(),
                                       nullptr, -1);
}

const QString kDefaultGroupKey = QStringLiteral("{0191103D-19D8-4F13-A647-BCD04DF9DE35}");

}  // namespace

const HeaderColumnMap g_hardwareHeaderMap = makeHardwareHeader();
const HeaderColumnMap g_hardwareDetailHeader = makeDetailHeader();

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
