#include "app/Globals.h"
#include "app/Language.h"
#include "app/RigLoginPage.h"
#include "app/SaveLeftovers.h"
#include "app/brRigWatch.h"
#include "service/ScopeGuard.h"

#include <QApplication>
#include <QDialog>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[]) {
    const ScopeGuard instanceGuard([] { closeInstanceMapping(); });

    createLogger();
    liblog::WriteLog(g_logger, liblog::Info,
                     L"=========================begin===============================");
    liblog::WriteLog(g_logger, liblog::Info, L"start rigwatch process id:[%d]. ",
                     static_cast<int>(QCoreApplication::applicationPid()));

    g_instanceMapping =
        std::make_unique<platform::InstanceMapping>(QString::fromLatin1(kInstanceName));
    const platform::InstanceMapping::Status status = g_instanceMapping->create();
    const bool mapped =
        status != platform::InstanceMapping::Status::Failed && g_instanceMapping->mapView();
    if (mapped) {
        g_instanceView = g_instanceMapping.get();
    }
    if (!mapped || status == platform::InstanceMapping::Status::AlreadyExists) {
        if (mapped) {
            const std::uint64_t handle = g_instanceView->readHandle();
            if (platform::isWindow(*g_instanceMapping, handle)) {
                platform::postMessage(*g_instanceMapping, handle,
                                      platform::kActivateInstanceMessage);
            }
        }
        liblog::WriteLog(g_logger, liblog::Info, L"Restart rigwatch . ");
        return -1;
    }

    QApplication app(argc, argv);
    loadLanguage();
    // Only this instance saves from now on: what an earlier one left is stale.
    removeSaveLeftovers(applicationDir() + QStringLiteral("/config"));

    int loginResult = 0;
    {
        RigLoginPage loginPage(nullptr);
        loginResult = loginPage.exec();
    }
    if (loginResult != QDialog::Accepted) {
        closeInstanceMapping();
        liblog::WriteLog(g_logger, liblog::Info, L"Login failed ... ");
        liblog::WriteLog(g_logger, liblog::Info,
                         L"========================end=================================");
        std::_Exit(-4);
    }

    std::shared_ptr<brRigWatch> window = std::make_shared<brRigWatch>();
    window->show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();

    closeInstanceMapping();
    liblog::WriteLog(g_logger, liblog::Info, L"rigwatch:stoped.");
    liblog::WriteLog(g_logger, liblog::Info,
                     L"========================end=================================");
    destroyLogger();
    window.reset();
    return 0;
}
