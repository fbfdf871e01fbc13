#pragma once

#include "views/FrameLessDialog.h"

#include <SimpleIni.h>
#include <memory>
#include <vector>

class BrAbstractTableView;
class QCheckBox;

namespace Ui {
class ContentSelectorDlg;
}

// Chooses which of the hardware table's twelve columns are shown: one box
// per column (the Name column is always shown) and an "all" box. "OK"
// applies the boxes to the view; any other way out (the close button,
// Escape) undoes the box changes made since the last "OK". The choice is
// read from the settings document at construction and written back by
// saveColumnVisibility.
class ContentSelectorDlg : public FrameLessDialog {
    Q_OBJECT

public:
    // Throws std::invalid_argument when `view` or `ini` is null. Neither they
    // nor `iniPath` are owned; all three must outlive the dialog.
    ContentSelectorDlg(BrAbstractTableView* view, CSimpleIniW* ini, const QString* iniPath,
                       QWidget* parent);
    ~ContentSelectorDlg() override;

    // Saves the whole settings document to a path; false when nothing was
    // written.
    using SettingsSave = bool (*)(const CSimpleIniW& settings, const QString& path);
    // Writes "colvisable_0" to "colvisable_11" from the boxes into the
    // settings document, then saves the whole document to the settings path
    // with `save`; null saves with saveSettingsFile, which reports nothing.
    void saveColumnVisibility(SettingsSave save = nullptr);
    // Every box but the Name column's is checked.
    bool allColumnsChecked() const;

public slots:
    // Undoes the unapplied box changes, then closes.
    void reject() override;

private slots:
    void onCheckBoxStateChanged();
    void onCheckAll(int state);
    void onClose();
    void onIndividualCheckBoxClicked();

private:
    void loadColumnVisibility();
    void connectSignals();
    void syncAllCheckBox();
    // Flips back every box whose state differs from the last "OK".
    void revertBoxes();

    std::unique_ptr<Ui::ContentSelectorDlg> m_ui;
    BrAbstractTableView* m_view;
    std::vector<QCheckBox*> m_columnBoxes;
    CSimpleIniW* m_ini;
    const QString* m_iniPath;
    std::vector<bool> m_changedBits;
    bool m_syncing;
};
