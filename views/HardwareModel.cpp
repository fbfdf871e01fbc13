#include "views/HardwareModel.h"

#include "views/CellMarkup.h"
#include "views/HardwareColumns.h"
#include "views/HeaderColumn.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace {

std::wstring temperatureText(std::int32_t value, std::int32_t max) {
    if (value == 0 || max == 0) {
        return L"--/--";
    }
    return std::to_wstring(value) + L'/' + std::to_wstring(max);
}

// The recorded and the new value that a hardware column shows; null for
// the other columns.
struct HardwareValues {
    const std::wstring* recorded;
    const std::wstring* newValue;
};

HardwareValues hardwareValues(const HardwareInfo& info, int column) {
    switch (column) {
        case MainboardColumn:
            return {&info.mainboard, &info.newMainboard};
        case CpuColumn:
            return {&info.cpu, &info.newCpu};
        case DisplayColumn:
            return {&info.display, &info.newDisplay};
        case MemoryColumn:
            return {&info.memory, &info.newMemory};
        default:
            return {nullptr, nullptr};
    }
}

QString lowered(const std::wstring& text) {
    return QString::fromStdWString(text).toLower();
}

// The wide-string field that a text column sorts by.
const std::wstring HardwareInfo::*textField(int column) {
    switch (column) {
        case NameColumn:
            return &HardwareInfo::name;
        case GroupColumn:
            return &HardwareInfo::groupName;
        case MainboardColumn:
            return &HardwareInfo::mainboard;
        case CpuColumn:
            return &HardwareInfo::cpu;
        case DisplayColumn:
            return &HardwareInfo::display;
        case MemoryColumn:
            return &HardwareInfo::memory;
        case ResolutionColumn:
            return &HardwareInfo::resolution;
        case RefreshRateColumn:
            return &HardwareInfo::refreshRate;
        default:
            return nullptr;
    }
}

// The number that a numeric column sorts by, widened so that each field's
// values keep their order.
using NumberField = std::int64_t (*)(const HardwareInfo&);
NumberField numberField(int column) {
    switch (column) {
        case NetSpeedColumn:
            return [](const HardwareInfo& info) -> std::int64_t { return info.netSpeed; };
        case CpuTemperatureColumn:
            return [](const HardwareInfo& info) -> std::int64_t { return info.cpuTemperature; };
        case GpuTemperatureColumn:
            return [](const HardwareInfo& info) -> std::int64_t { return info.gpuTemperature; };
        case TimeChangedColumn:
            return [](const HardwareInfo& info) -> std::int64_t { return info.modifyTime; };
        default:
            return nullptr;
    }
}

}  // namespace

HardwareModel::HardwareModel(QObject* parent) : QAbstractTableModel(parent) {}

HardwareModel::~HardwareModel() = default;

QModelIndex HardwareModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount()) {
        return QModelIndex();
    }
    return createIndex(row, column, m_rows[row].get());
}

int HardwareModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HardwareModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(g_hardwareHeaderMap.size());
}

QVariant HardwareModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        return cellText(index.row(), index.column());
    }
    if (role == cellmarkup::MarkupRole && isMarked(index.row(), index.column())) {
        return true;
    }
    if (role == Qt::TextAlignmentRole) {
        const auto it = g_hardwareHeaderMap.find(index.column());
        if (it != g_hardwareHeaderMap.end()) {
            return it->second.alignment | Qt::AlignVCenter;
        }
    }
    return QVariant();
}

QVariant HardwareModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const auto it = g_hardwareHeaderMap.find(section);
    if (orientation == Qt::Vertical || it == g_hardwareHeaderMap.end()) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        return headerTitle(it->second);
    }
    if (role == Qt::TextAlignmentRole) {
        return it->second.alignment | Qt::AlignVCenter;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString HardwareModel::cellText(int row, int column) const {
    const HardwareInfo& info = *m_rows[row];
    QString text;
    switch (column) {
        case NameColumn:
            text = QString::fromStdWString(info.name);
            break;
        case GroupColumn:
            text = QString::fromStdWString(info.groupName);
            break;
        case MainboardColumn:
        case CpuColumn:
        case DisplayColumn:
        case MemoryColumn: {
            const HardwareValues values = hardwareValues(info, column);
            if (!values.newValue->empty()) {
                return cellmarkup::mark(cellmarkup::Tag::Red,
                                        QString::fromStdWString(*values.newValue));
            }
            text = QString::fromStdWString(*values.recorded);
            break;
        }
        case ResolutionColumn:
            text = QString::fromStdWString(info.resolution);
            break;
        case RefreshRateColumn:
            if (!info.refreshRate.empty()) {
                text = QString::fromStdWString(info.refreshRate) + QLatin1String("Hz");
            }
            break;
        case NetSpeedColumn:
            text = QString::fromStdWString(netSpeedText(info));
            break;
        case CpuTemperatureColumn:
            text = QString::fromStdWString(cpuTemperatureText(info));
            break;
        case GpuTemperatureColumn:
            text = QString::fromStdWString(gpuTemperatureText(info));
            break;
        case TimeChangedColumn:
            formatTime(std::max(info.modifyTime, info.changeTime), text);
            break;
        default:
            break;
    }
    if (text.isEmpty()) {
        text = QStringLiteral("--");
    }
    return text;
}

bool HardwareModel::isMarked(int row, int column) const {
    const HardwareValues values = hardwareValues(*m_rows[row], column);
    return values.newValue && !values.newValue->empty();
}

std::wstring HardwareModel::cpuTemperatureText(const HardwareInfo& info) {
    return temperatureText(info.cpuTemperature, info.cpuTemperatureMax);
}

std::wstring HardwareModel::gpuTemperatureText(const HardwareInfo& info) {
    return temperatureText(info.gpuTemperature, info.gpuTemperatureMax);
}

std::wstring HardwareModel::netSpeedText(const HardwareInfo& info) {
    if (info.netSpeed == 0) {
        return L"--";
    }
    // Rounded as printf's "%.1f" does, ties to even (250 gives 0.2), and with
    // a decimal point whatever the process locale.
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(1) << info.netSpeed / 1000.0 << L"Gbps";
    return out.str();
}

bool HardwareModel::acceptsGroup(const std::shared_ptr<HardwareInfo>& info) const {
    return m_groupFilter.isEmpty() || lowered(info->groupId) == m_groupFilterLower;
}

bool HardwareModel::hasSortKey(int column) {
    return textField(column) != nullptr || numberField(column) != nullptr;
}

void HardwareModel::sortBlocks() {
    const auto split = m_rows.begin() + m_changedCount;
    sortBlock(m_rows.begin(), split);
    sortBlock(split, m_rows.end());
}

namespace {

// Sorts the records stably by the key that `keyOf` gives each of them, taken
// once per record before the sort.
template <typename KeyOf>
void sortByKey(std::vector<HardwareModel::Record>::iterator first,
               std::vector<HardwareModel::Record>::iterator last, bool ascending, KeyOf keyOf) {
    using Key = decltype(keyOf(std::declval<const HardwareInfo&>()));
    std::vector<std::pair<Key, HardwareModel::Record>> keyed;
    keyed.reserve(static_cast<std::size_t>(last - first));
    std::transform(first, last, std::back_inserter(keyed), [&keyOf](HardwareModel::Record& record) {
        Key key = keyOf(*record);
        return std::make_pair(std::move(key), std::move(record));
    });
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    std::transform(keyed.begin(), keyed.end(), first,
                   [](auto& entry) { return std::move(entry.second); });
}

}  // namespace

void HardwareModel::sortBlock(std::vector<Record>::iterator first,
                              std::vector<Record>::iterator last) const {
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    if (const auto field = textField(m_sortColumn)) {
        sortByKey(first, last, ascending,
                  [field](const HardwareInfo& info) { return lowered(info.*field); });
        return;
    }
    if (const auto number = numberField(m_sortColumn)) {
        sortByKey(first, last, ascending, number);
    }
}

void HardwareModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_rows.empty() || !hasSortKey(m_sortColumn)) {
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList oldIndexes = persistentIndexList();
    sortBlocks();
    if (!oldIndexes.isEmpty()) {
        // Each persistent index moves with its record.
        std::unordered_map<const void*, int> rowOf;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            rowOf.emplace(m_rows[i].get(), static_cast<int>(i));
        }
        QModelIndexList newIndexes;
        newIndexes.reserve(oldIndexes.size());
        for (const QModelIndex& old : oldIndexes) {
            newIndexes.append(
                createIndex(rowOf.at(old.internalPointer()), old.column(), old.internalPointer()));
        }
        changePersistentIndexList(oldIndexes, newIndexes);
    }
    emit layoutChanged();
}

void HardwareModel::setItems(std::vector<Record> items) {
    beginResetModel();
    m_allItems = std::move(items);
    endResetModel();
}

void HardwareModel::refilter() {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(m_allItems.size());
    for (const Record& record : m_allItems) {
        if (record->isChanged() && acceptsGroup(record)) {
            m_rows.push_back(record);
        }
    }
    m_changedCount = static_cast<int>(m_rows.size());
    if (!m_bOnlyChanged) {
        for (const Record& record : m_allItems) {
            if (!record->isChanged() && acceptsGroup(record)) {
                m_rows.push_back(record);
            }
        }
    }
    if (hasSortKey(m_sortColumn)) {
        sortBlocks();
    }

    m_reselectRows.clear();
    const QString currentLower = m_currentName.toLower();
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const std::wstring& name = m_rows[r]->name;
        if (lowered(name) == currentLower) {
            m_currentRow = static_cast<int>(r);
        }
        if (m_selectedNames.count(name) != 0) {
            m_reselectRows.insert(static_cast<int>(r));
        }
    }
    endResetModel();
}
