// Placeholder until the tray, exit and check boxes land.
#include "app/brRigWatch.h"

#include <QCloseEvent>

void brRigWatch::onExsit() {}
void brRigWatch::onShow() {}
void brRigWatch::onCheckBoxChanged(int) {}
void brRigWatch::onIconActivated(QSystemTrayIcon::ActivationReason) {}
void brRigWatch::onClose() {}
void brRigWatch::onColumnSelectorClicked() {}
void brRigWatch::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}
