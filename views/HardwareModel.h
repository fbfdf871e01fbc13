#pragma once

#include "service/HardwareInfo.h"
#include "views/HardwareColumns.h"

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The model of the hardware table. It shows the records of the last refresh
// that pass the group filter and the changed-only flag, changed machines
// first, each block sorted stably by the sort column. It remembers the
// current and the selected machines by name so that the refresh can restore
// them after a rebuild. An index's internal pointer is its HardwareInfo.
class HardwareModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Record = std::shared_ptr<HardwareInfo>;

    explicit HardwareModel(QObject* parent = nullptr);
    ~HardwareModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Sorts the shown rows, each block on its own, as a layout change that
    // moves persistent indexes with their records. Governs later refilters.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Takes the records of a refresh; the shown rows change at refilter().
    void setItems(std::vector<Record> items);
    // Rebuilds the shown rows and the remembered rows in one model reset.
    void refilter();

    void setGroupFilter(const QString& groupId) {
        m_groupFilter = groupId;
        m_groupFilterLower = groupId.toLower();
    }
    QString groupFilter() const { return m_groupFilter; }
    void setOnlyChanged(bool onlyChanged) { m_bOnlyChanged = onlyChanged; }
    void setCurrentName(const QString& name) { m_currentName = name; }
    // Row of the remembered current machine found by the last refilter, or
    // the one before when it found none; -1 before any.
    int currentRow() const { return m_currentRow; }
    void setSelectedNames(const std::set<std::wstring>& names) { m_selectedNames = names; }
    std::set<int> reselectRows() const { return m_reselectRows; }

private:
    // The cell's text: a changed hardware value marked red (the only markup
    // the model writes), anything else as it is.
    QString cellText(int row, int column) const;
    // Whether the cell shows a changed hardware value: its text is markup.
    bool isMarked(int row, int column) const;
    // Whether the column sorts: the text columns by their lowered text, the
    // numbers by value.
    static bool hasSortKey(int column);
    bool acceptsGroup(const std::shared_ptr<HardwareInfo>& info) const;
    static std::wstring cpuTemperatureText(const HardwareInfo& info);
    static std::wstring gpuTemperatureText(const HardwareInfo& info);
    static std::wstring netSpeedText(const HardwareInfo& info);
    // Sorts both blocks stably by m_sortColumn in m_sortOrder; the column must
    // have a sort key.
    void sortBlocks();
    void sortBlock(std::vector<Record>::iterator first, std::vector<Record>::iterator last) const;

    std::vector<Record> m_rows;
    std::vector<Record> m_allItems;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_sortColumn = TimeChangedColumn;
    int m_currentRow = -1;
    std::set<int> m_reselectRows;
    std::set<std::wstring> m_selectedNames;
    QString m_currentName;
    QString m_groupFilter;
    QString m_groupFilterLower;  // m_groupFilter.toLower()
    bool m_bOnlyChanged = false;
    int m_changedCount = 0;
};
