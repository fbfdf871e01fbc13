// Construction, the group tree's set-up, the raise request, the session's end and
// destruction.
#include "app/brRigWatch.h"

#include "app/EdgeBandFilter.h"
#include "app/Globals.h"
#include "platform/SingleInstance.h"
#include "ui_brRigWatch.h"
#include "views/BrMessageBox.h"
#include "views/ClientTreeDelegate.h"
#include "views/ClientTreeItem.h"
#include "views/ClientTreeViewModel.h"
#include "views/ContentSelectorDlg.h"
#include "views/HardwareModel.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QMetaType>
#include <QPushButton>
#include <QWindow>
#include <cstdint>

brRigWatch::brRigWatch(const QString& serviceAddress, QWidget* parent)
    : QMainWindow(parent), m_serviceAddress(serviceAddress), m_ui(new Ui::brRigWatchClass) {
    m_machines.max_load_factor(1.0f);
    m_machines.rehash(8);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    initWindow();
    publishWindowHandle(this);
    if (g_instanceEndpoint) {
        connect(g_instanceEndpoint.get(), &platform::InstanceEndpoint::messageReceived, this,
                &brRigWatch::handleInstanceMessage);
    }
    platform::setForegroundLockTimeout(0);
}

brRigWatch::~brRigWatch() {
    m_refreshTimer.stop();
    saveColumnSettings();
    // No slot may run while the models go.
    disconnect(m_ui->ContentView->selectionModel(), nullptr, this, nullptr);
    disconnect(m_ui->treeView->selectionModel(), nullptr, this, nullptr);
    delete m_hardwareModel;
    m_hardwareModel = nullptr;
    delete m_treeDelegate;
    m_treeDelegate = nullptr;
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void brRigWatch::initWindow() {
    setWindowIcon(QIcon(QStringLiteral(":/images/brrigwatch.ico")));
    m_ui->setupUi(this);
    // The title's rich text would take the presses and moves that drag the
    // window; the rest of the title bar passes them on.
    m_ui->label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tree's viewport lies over the left edge band and would take its presses.
    m_ui->treeView->viewport()->installEventFilter(new EdgeBandFilter(this, this));
    m_ui->labelNoAnswer->setVisible(false);
    m_bClosing = false;
    m_refreshSeconds = 60;
    m_configSeconds = 60;
    m_trayIcon = nullptr;
    m_ui->Btn_ConfirmHardware->setEnabled(false);
    m_ui->Btn_HardwareInfo->setEnabled(false);

    loadSettings();
    connectForm();
    // The queued showMsgSinal carries a size_t, the 64-bit unsigned integer.
    qRegisterMetaType<std::uint64_t>("uint64_t");
    qRegisterMetaType<size_t>("size_t");
    setupTree();
    m_hardwareModel->setOnlyChanged(m_ui->check_change->isChecked());

    refresh();

    m_refreshTimer.setInterval(m_refreshSeconds * 1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, &brRigWatch::onTimerout);
    m_refreshTimer.start();

    m_columnSelector =
        new ContentSelectorDlg(m_ui->ContentView, m_settings.get(), &m_iniPath, this);
}

void brRigWatch::connectForm() {
    connect(m_ui->BtnClose, &QPushButton::clicked, this, &brRigWatch::onExsit);
    connect(m_ui->BtnExit, &QPushButton::clicked, this, &brRigWatch::onExsit);
    connect(m_ui->check_autostart, &QCheckBox::stateChanged, this, &brRigWatch::onCheckBoxChanged);
    connect(m_ui->check_change, &QCheckBox::stateChanged, this, &brRigWatch::onCheckBoxChanged);
    connect(m_ui->check_popover, &QCheckBox::stateChanged, this, &brRigWatch::onCheckBoxChanged);
    connect(m_ui->Btn_HardwareInfo, &QPushButton::clicked, this, &brRigWatch::onShowHardwareDetail);
    connect(m_ui->Btn_ConfirmHardware, &QPushButton::clicked, this,
            &brRigWatch::onConfirmChangeClicked);
    connect(this, &brRigWatch::showMsgSinal, this, &brRigWatch::onShowMsgSinal,
            Qt::QueuedConnection);
    connect(m_ui->btnMin, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_ui->btnMax, &QPushButton::clicked, this, &brRigWatch::toggleMaximized);
    connect(m_ui->contentSelectorBtn, &QPushButton::clicked, this,
            &brRigWatch::onColumnSelectorClicked);
}

void brRigWatch::setupTree() {
    m_treeModel = std::make_unique<ClientTreeViewModel>();
    m_ui->treeView->setRootIsDecorated(false);

    brRigWatchTypes::registerMetaTypes();
    const QVariant nodeData = QVariant::fromValue(TreeViewData{QStringLiteral("tv_hardware"), {}});
    ClientTreeItem* root = m_treeModel->rootItem();
    m_allNode = createTreeItem(tr("All Workstations"), QStringLiteral(":/images/hardware.png"),
                               QStringLiteral(":/images/hardware_hot.png"), nodeData, root, true);
    root->children().append(m_allNode);

    m_ui->treeView->setModel(m_treeModel.get());
    m_treeDelegate = new ClientTreeDelegate(m_ui->treeView);
    m_ui->treeView->setItemDelegate(m_treeDelegate);

    const QModelIndex allIndex = m_treeModel->indexOf(m_allNode);
    m_ui->treeView->setCurrentIndex(allIndex);
    m_ui->treeView->expand(allIndex);
    m_ui->treeView->resizeColumnToContents(0);

    connect(m_ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &brRigWatch::onTreeViewCurrentChanged);
    connect(m_ui->treeView, &QTreeView::doubleClicked, this, &brRigWatch::onTreeViewDbClicked);
}

ClientTreeItem* brRigWatch::createTreeItem(const QString& text, const QString& icon,
                                           const QString& hotIcon, const QVariant& userData,
                                           ClientTreeItem* parent, bool canExpand) {
    return new ClientTreeItem({TreeColumnData{text, icon, hotIcon, userData, canExpand}}, parent);
}

void brRigWatch::exitSession() {
    onClose();
}

// A second instance's raise request arrives through the single-instance
// endpoint (handleInstanceMessage), not as a native window message.
bool brRigWatch::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    return QMainWindow::nativeEvent(eventType, message, result);
}

bool brRigWatch::handleInstanceMessage(quint32 message) {
    if (message != platform::kActivateInstanceMessage) {
        return false;
    }
    raiseWindow();
    return true;
}

void brRigWatch::raiseWindow() {
    bringToFront();
    // Topmost, then not: the window system puts it above the others once.
    if (QWindow* window = windowHandle()) {
        const Qt::WindowFlags flags = window->flags();
        window->setFlags(flags | Qt::WindowStaysOnTopHint);
        window->setFlags(flags & ~Qt::WindowStaysOnTopHint);
    }
    raise();
    activateWindow();
}
