#pragma once

#include "views/CellMarkup.h"

#include <QStandardItem>
#include <QtGlobal>

// A table cell whose ordering compares the values behind the cell markup:
// IPv4 addresses numerically, cells with a numeric sort key by that key,
// other texts without regard to letter case.
class BrStandardItem : public QStandardItem {
public:
    // Role of the optional sort key.
    static constexpr int SortKeyRole = Qt::UserRole + 1;

    BrStandardItem() = default;
    explicit BrStandardItem(const QString& text) : QStandardItem(text) {}
    BrStandardItem(const QIcon& icon, const QString& text) : QStandardItem(icon, text) {}
    BrStandardItem(int rows, int columns) : QStandardItem(rows, columns) {}
    ~BrStandardItem() override = default;

    bool operator<(const QStandardItem& other) const override;
};

// A size text ("16 GB", "512MB", "1024 B") in bytes; 0 when it is none.
qint64 parseSizeText(const QString& text);
