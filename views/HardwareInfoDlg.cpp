#include "views/HardwareInfoDlg.h"

#include "ui_HardwareInfoDlg.h"
#include "views/CellMarkup.h"
#include "views/HeaderColumn.h"
#include "views/MultiLineDelegate.h"

#include <QHeaderView>
#include <QStandardItem>
#include <QTextDocument>

namespace {

QString qstr(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// A tool tip that shows `text` as it is. Qt shows a tool tip as rich text
// when Qt::mightBeRichText takes it for such; that text goes as the HTML of
// itself, unwrapped as a plain tool tip is.
QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace

HardwareInfoDlg::HardwareInfoDlg(const HardwareInfo& info, QWidget* parent)
    : FrameLessDialog(parent), m_ui(new Ui::HardwareInfoDlg) {
    m_ui->setupUi(this);
    m_info.cpu = info.cpu;
    m_info.newCpu = info.newCpu;
    m_info.mainboard = info.mainboard;
    m_info.newMainboard = info.newMainboard;
    m_info.memory = info.memory;
    m_info.newMemory = info.newMemory;
    m_info.display = info.display;
    m_info.newDisplay = info.newDisplay;
    fillTable();
    connectSignals();
    centerOnParent(true);
}

HardwareInfoDlg::HardwareInfoDlg(QWidget* parent) : HardwareInfoDlg(HardwareInfo(), parent) {}

HardwareInfoDlg::~HardwareInfoDlg() = default;

QString HardwareInfoDlg::markChange(const QString& recorded, const QString& current, bool* marked) {
    const QString base = recorded.isEmpty() ? QStringLiteral("--") : recorded;
    const QString value = current.isEmpty() ? base : current;
    const bool changed = value != base;
    if (marked) {
        *marked = changed;
    }
    return changed ? cellmarkup::mark(cellmarkup::Tag::Red, value) : base;
}

void HardwareInfoDlg::fillTable() {
    BrTableView* table = m_ui->tbView_Hardware;
    table->initView();
    table->horizontalHeader()->setDefaultSectionSize(40);
    table->verticalHeader()->setDefaultSectionSize(53);

    for (const auto& entry : g_hardwareDetailHeader) {
        const HeaderColumn& column = entry.second;
        table->setHeaderColumn(entry.first, headerTitle(column), headerWidth(column), true,
                               column.alignment);
    }
    auto alignmentOf = [](int column) { return g_hardwareDetailHeader.at(column).alignment; };

    const QString labels[] = {tr("Mainboard"), tr("CPU"), tr("Memory"), tr("Display Card")};
    for (int row = 0; row < 4; ++row) {
        table->setCellText(row, 0, labels[row], alignmentOf(0));
    }

    for (int column = 0; column < 3; ++column) {
        m_delegates[column] = std::make_unique<MultiLineDelegate>();
        table->setItemDelegateForColumn(column, m_delegates[column].get());
    }

    const std::pair<const std::wstring*, const std::wstring*> values[] = {
        {&m_info.mainboard, &m_info.newMainboard},
        {&m_info.cpu, &m_info.newCpu},
        {&m_info.memory, &m_info.newMemory},
        {&m_info.display, &m_info.newDisplay},
    };
    for (int row = 0; row < 4; ++row) {
        const QString recorded = qstr(*values[row].first);
        bool changed = false;
        const QString shown = markChange(recorded, qstr(*values[row].second), &changed);
        table->setCellText(row, 1, recorded, alignmentOf(1))->setToolTip(plainToolTip(recorded));
        // Only the mark of a change is markup; the values are drawn as they are.
        QString plain = shown;
        QStandardItem* current = table->setCellText(row, 2, shown, alignmentOf(2));
        if (changed) {
            cellmarkup::unmark(shown, cellmarkup::Tag::Red, &plain);
            current->setData(true, cellmarkup::MarkupRole);
        }
        current->setToolTip(plainToolTip(plain));
    }

    if (!m_info.isChanged()) {
        m_ui->Btn_Confirm->setEnabled(false);
    }
}

void HardwareInfoDlg::connectSignals() {
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->Btn_Confirm, &QPushButton::clicked, this, &QDialog::accept);
}
