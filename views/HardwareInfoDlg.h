#pragma once

#include "service/HardwareInfo.h"
#include "views/FrameLessDialog.h"

#include <array>
#include <memory>

class MultiLineDelegate;

namespace Ui {
class HardwareInfoDlg;
}

// One client machine's recorded and current mainboard, CPU, memory and
// display card side by side, a changed current value in red. "Confirm
// change" accepts the dialog; the close buttons and Escape reject it.
class HardwareInfoDlg : public FrameLessDialog {
    Q_OBJECT

public:
    // Shows a copy of the values of `info`, centred over the top-level window.
    HardwareInfoDlg(const HardwareInfo& info, QWidget* parent);
    // The same for an empty record.
    explicit HardwareInfoDlg(QWidget* parent);
    ~HardwareInfoDlg() override;

    // The text of a current-hardware cell: the recorded value ("--" when
    // empty) unless the current value differs, which is then marked red;
    // `marked`, when given, tells whether the marker was added.
    static QString markChange(const QString& recorded, const QString& current,
                              bool* marked = nullptr);

private:
    void fillTable();
    void connectSignals();

    std::unique_ptr<Ui::HardwareInfoDlg> m_ui;
    HardwareInfo m_info;
    std::array<std::unique_ptr<MultiLineDelegate>, 3> m_delegates;
};
