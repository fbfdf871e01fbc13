#include "views/ContentSelectorDlg.h"

#include "ui_ContentSelectorDlg.h"
#include "views/BrAbstractTableView.h"
#include "views/HardwareColumns.h"
#include "views/SettingsFile.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr const char16_t* kSection = u"config";
// Name is always shown: its box is checked and disabled, its key never read.
constexpr int kFirstChoice = NameColumn + 1;

}  // namespace

ContentSelectorDlg::ContentSelectorDlg(BrAbstractTableView* view, CSimpleIniW* ini,
                                       const QString* iniPath, QWidget* parent)
    : FrameLessDialog(parent),
      m_ui(new Ui::ContentSelectorDlg),
      m_view(view),
      m_ini(ini),
      m_iniPath(iniPath),
      m_syncing(false) {
    if (!view || !ini) {
        throw std::invalid_argument("Invalid view or ini pointer");
    }
    m_ui->setupUi(this);
    // Wider than the form's 300 pixels where the translated box texts need it.
    resize(qMax(width(), minimumSizeHint().width()), height());
    setMinimumWidth(width());
    loadColumnVisibility();
    connectSignals();
    onCheckBoxStateChanged();
    syncAllCheckBox();
}

ContentSelectorDlg::~ContentSelectorDlg() = default;

bool ContentSelectorDlg::allColumnsChecked() const {
    return std::all_of(m_columnBoxes.begin() + kFirstChoice, m_columnBoxes.end(),
                       [](const QCheckBox* box) { return box->isChecked(); });
}

void ContentSelectorDlg::loadColumnVisibility() {
    m_columnBoxes = {m_ui->nameCheckBox,    m_ui->groupCheckBox,       m_ui->mainboardCheckBox,
                     m_ui->cpuCheckBox,     m_ui->gpuCheckBox,         m_ui->memCheckBox,
                     m_ui->dpiCheckBox,     m_ui->refreshRateCheckBox, m_ui->netSpecCheckBox,
                     m_ui->cpuTempCheckBox, m_ui->gpuTempCheckBox,     m_ui->changeTimeCheckBox};
    m_changedBits.assign(HardwareColumnCount, false);

    m_columnBoxes[NameColumn]->setChecked(true);
    m_columnBoxes[NameColumn]->setEnabled(false);
    for (int i = kFirstChoice; i < HardwareColumnCount; ++i) {
        const bool shown = m_ini->GetBoolValue(kSection, columnVisibleKey(i).c_str(), true);
        m_columnBoxes[i]->setChecked(shown);
    }
}

void ContentSelectorDlg::connectSignals() {
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &ContentSelectorDlg::onClose);
    connect(m_ui->okBtn, &QPushButton::clicked, this, &ContentSelectorDlg::onCheckBoxStateChanged);
    connect(m_ui->allCheckBox, &QCheckBox::stateChanged, this, &ContentSelectorDlg::onCheckAll);
    for (QCheckBox* box : m_columnBoxes) {
        connect(box, &QCheckBox::clicked, this, &ContentSelectorDlg::onIndividualCheckBoxClicked);
    }
}

void ContentSelectorDlg::onCheckBoxStateChanged() {
    for (int i = 0; i < HardwareColumnCount; ++i) {
        m_view->setColumnHidden(i, !m_columnBoxes[i]->isChecked());
    }
    m_changedBits.assign(HardwareColumnCount, false);
    close();
}

void ContentSelectorDlg::onCheckAll(int state) {
    if (m_syncing) {
        return;
    }
    const bool checked = state != Qt::Unchecked;
    for (int i = kFirstChoice; i < HardwareColumnCount; ++i) {
        if (m_columnBoxes[i]->isChecked() != checked) {
            m_columnBoxes[i]->setChecked(checked);
            m_changedBits[i] = !m_changedBits[i];
        }
    }
}

void ContentSelectorDlg::onIndividualCheckBoxClicked() {
    auto* box = qobject_cast<QCheckBox*>(sender());
    const auto found = std::find(m_columnBoxes.begin(), m_columnBoxes.end(), box);
    if (box && found != m_columnBoxes.end()) {
        const auto i = static_cast<std::size_t>(found - m_columnBoxes.begin());
        m_changedBits[i] = !m_changedBits[i];
    }
    syncAllCheckBox();
}

void ContentSelectorDlg::onClose() {
    revertBoxes();
    close();
}

void ContentSelectorDlg::reject() {
    revertBoxes();
    FrameLessDialog::reject();
}

void ContentSelectorDlg::revertBoxes() {
    for (int i = 0; i < HardwareColumnCount; ++i) {
        if (m_changedBits[i]) {
            m_columnBoxes[i]->setChecked(!m_columnBoxes[i]->isChecked());
        }
    }
    m_changedBits.assign(HardwareColumnCount, false);
    syncAllCheckBox();
}

void ContentSelectorDlg::syncAllCheckBox() {
    m_syncing = true;
    m_ui->allCheckBox->setChecked(allColumnsChecked());
    m_syncing = false;
}

void ContentSelectorDlg::saveColumnVisibility(SettingsSave save) {
    for (int i = 0; i < HardwareColumnCount; ++i) {
        const std::u16string key = columnVisibleKey(i);
        m_ini->Delete(kSection, key.c_str(), true);
        m_ini->SetLongValue(kSection, key.c_str(), m_columnBoxes[i]->isChecked() ? 1 : 0);
    }
    if (!m_iniPath) {
        return;
    }
    if (save) {
        save(*m_ini, *m_iniPath);
    } else {
        saveSettingsFile(*m_ini, *m_iniPath);
    }
}
