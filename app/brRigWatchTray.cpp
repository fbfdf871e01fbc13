// Hiding to the tray, restoring, the exit, the tool row's check boxes and the
// column chooser.
#include "app/brRigWatch.h"

#include "app/AutoStart.h"
#include "app/Globals.h"
#include "ui_brRigWatch.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QMutexLocker>

void brRigWatch::closeEvent(QCloseEvent* event) {
    if (m_bClosing) {
        event->accept();
        return;
    }
    // One answer per close: whether there is a tray decides hide or exit.
    if (!m_trayAvailable()) {
        // Nowhere to hide to: the close request is the exit.
        QMutexLocker lock(&m_reportMutex);
        flushForExit();
        event->accept();
        return;
    }
    event->ignore();
    hideToTray();
}

void brRigWatch::setVisible(bool visible) {
    // After "Exit" nothing shows the window again: not the alert's return,
    // not a raise request, not the tray.
    if (visible && m_bClosing) {
        return;
    }
    QMainWindow::setVisible(visible);
}

void brRigWatch::onExsit() {
    if (!m_trayAvailable()) {
        onClose();
        return;
    }
    hideToTray();
}

void brRigWatch::hideToTray() {
    hide();
    if (!m_trayIcon) {
        createTrayIcon();
    }
    m_trayIcon->show();
}

void brRigWatch::createTrayIcon() {
    const QIcon icon(QStringLiteral(":images/defaultIcon.png"));
    m_trayIcon = new QSystemTrayIcon(icon, this);
    m_trayIcon->setToolTip(tr("Hardware Monitoring TOOL of vzq"));
    m_showAction = new QAction(tr("Show"), this);
    connect(m_showAction, &QAction::triggered, this, &brRigWatch::onShow);
    m_exitAction = new QAction(tr("Exit"), this);
    connect(m_exitAction, &QAction::triggered, this, &brRigWatch::onClose);
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_showAction);
    m_trayMenu->addAction(m_exitAction);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &brRigWatch::onIconActivated);
}

void brRigWatch::onShow() {
    bringToFront();
}

void brRigWatch::onIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        onShow();
    }
}

void brRigWatch::onClose() {
    if (m_bClosing) {
        return;
    }
    // The same lock as the refresh's, held until the window has closed.
    QMutexLocker lock(&m_reportMutex);
    flushForExit();
    close();
}

void brRigWatch::flushForExit() {
    m_refreshTimer.stop();
    saveReportDetail(m_reportPath, m_reportDetail);
    liblog::WriteLog(g_logger, liblog::Info, L" Flush report detail(%u).",
                     static_cast<unsigned>(m_reportDetail.size()));
    m_bClosing = true;
}

void brRigWatch::onCheckBoxChanged(int) {
    const auto* box = qobject_cast<const QCheckBox*>(sender());
    if (!box) {
        return;
    }
    const bool on = box->isChecked();
    const QString name = box->objectName();
    const char16_t* key = nullptr;
    if (name == QLatin1String("check_change")) {
        key = u"onlychange";
        if (m_hardwareModel) {
            m_hardwareModel->setOnlyChanged(on);
            m_ui->Btn_ConfirmHardware->setEnabled(false);
            m_ui->Btn_HardwareInfo->setEnabled(false);
            m_hardwareModel->refilter();
        }
    } else if (name == QLatin1String("check_popover")) {
        key = u"popover";
        m_bPopover = on;
    } else {
        key = u"autostart";
        setAutoStart(on);
    }
    writeCheckBoxSetting(key, on);
}

void brRigWatch::onColumnSelectorClicked() {
    if (m_columnSelector) {
        m_columnSelector->exec();
    }
}
