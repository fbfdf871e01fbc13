// Placeholder until the window's construction lands.
#include "app/brRigWatch.h"

#include "ui_brRigWatch.h"
#include "views/BrMessageBox.h"
#include "views/ClientTreeViewModel.h"

brRigWatch::brRigWatch(QWidget* parent) : QMainWindow(parent), m_ui(new Ui::brRigWatchClass) {
    m_ui->setupUi(this);
}

brRigWatch::~brRigWatch() = default;

void brRigWatch::initWindow() {}
void brRigWatch::setupTree() {}
ClientTreeItem* brRigWatch::createTreeItem(const QString&, const QString&, const QString&,
                                           const QVariant&, ClientTreeItem*, bool) {
    return nullptr;
}
bool brRigWatch::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    return QMainWindow::nativeEvent(eventType, message, result);
}
