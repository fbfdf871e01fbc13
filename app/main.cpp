#include "app/Globals.h"
#include "app/Language.h"
#include "app/RigLoginPage.h"
#include "app/brRigWatch.h"
#include "platform/TerminationSignals.h"
#include "service/ScopeGuard.h"

#include <QApplication>
#include <QDialog>
#include <cstdlib>
#include <memory>

namespace {

// The exit status when the single-instance lock cannot be made.
constexpr int kInstanceFailedStatus = 3;

}  // namespace

int main(int argc, char* argv[]) {
    const ScopeGuard instanceGuard([] { closeInstanceMapping(); });

    createLogger();
    liblog::WriteLog(g_logger, liblog::Info,
                     L"=========================begin===============================");
    liblog::WriteLog(g_logger, liblog::Info, L"start rigwatch process id:[%d]. ",
                     static_cast<int>(QCoreApplication::applicationPid()));

    switch (startSingleInstance()) {
        case InstanceStart::First:
            break;
        case InstanceStart::Second:
            liblog::WriteLog(g_logger, liblog::Info, L"Restart rigwatch . ");
            return -1;
        case InstanceStart::Failed:
            liblog::WriteLog(g_logger, liblog::Error, L"Cannot make the single-instance lock: %ls.",
                             g_instanceMapping->error().toStdWString().c_str());
            return kInstanceFailedStatus;
    }

    QApplication app(argc, argv);
    // SIGTERM, SIGHUP and SIGINT close the login page, or end the console
    // through "Exit"; each once the event loop is free.
    platform::TerminationSignals endSignals;
    loadLanguage();

    int loginResult = 0;
    QString serviceAddress;
    {
        RigLoginPage loginPage(nullptr);
        QObject::connect(&endSignals, &platform::TerminationSignals::received, &loginPage,
                         &QDialog::reject);
        loginResult = loginPage.exec();
        serviceAddress = loginPage.address();
    }
    if (loginResult != QDialog::Accepted) {
        closeInstanceMapping();
        liblog::WriteLog(g_logger, liblog::Info, L"Login failed ... ");
        liblog::WriteLog(g_logger, liblog::Info,
                         L"========================end=================================");
        std::_Exit(-4);
    }

    std::shared_ptr<brRigWatch> window = std::make_shared<brRigWatch>(serviceAddress);
    QObject::connect(&endSignals, &platform::TerminationSignals::received, window.get(),
                     &brRigWatch::exitSession);
    window->show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();

    closeInstanceMapping();
    // The window saves the column settings as it goes: a save that fails
    // logs its Error line before the end lines.
    window.reset();
    liblog::WriteLog(g_logger, liblog::Info, L"rigwatch:stoped.");
    liblog::WriteLog(g_logger, liblog::Info,
                     L"========================end=================================");
    destroyLogger();
    return 0;
}
