#include "app/Globals.h"

#include "platform/ModulePath.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QWidget>

liblog::CLogger* g_logger = nullptr;
std::unique_ptr<platform::InstanceMapping> g_instanceMapping;
platform::InstanceMapping* g_instanceView = nullptr;
std::unique_ptr<platform::InstanceEndpoint> g_instanceEndpoint;
std::shared_ptr<NServiceInterface> g_agentService;
std::unique_ptr<NServiceInterface> g_machineService;

const char* const kInstanceName = "Local\\VZQ{7F22132D-4A57-4B46-8506-0F38C588DC87}";

QString applicationDir() {
    const QByteArray bytes = QByteArray::fromStdString(platform::executableDir());
    QString dir = QFile::decodeName(bytes);
    if (QFile::encodeName(dir) != bytes) {
        // Qt's file names cannot spell these bytes (a name in another
        // encoding than the locale's): the folder is named through a
        // descriptor of it, so that config/ lies where the logger, which uses
        // the bytes themselves, puts log/. Without one, a name under which
        // nothing can be made or found.
        const std::string named = platform::executableDirThroughDescriptor();
        dir = named.empty() ? QStringLiteral("/dev/null/")
                            : QFile::decodeName(QByteArray::fromStdString(named));
    }
    if (dir.size() > 1 && dir.endsWith('/')) {
        dir.chop(1);
    }
    return dir;
}

void createLogger() {
    g_logger = liblog::CreateLogger(L"rigwatch", nullptr, false, 30);
}

void destroyLogger() {
    liblog::DestroyLogger(&g_logger);
}

InstanceStart startSingleInstance() {
    g_instanceMapping =
        std::make_unique<platform::InstanceMapping>(QString::fromLatin1(kInstanceName));
    switch (g_instanceMapping->create()) {
        case platform::InstanceMapping::Status::Failed:
            return InstanceStart::Failed;
        case platform::InstanceMapping::Status::AlreadyExists:
            if (g_instanceMapping->mapView()) {
                const std::uint64_t handle = g_instanceMapping->readHandle();
                g_instanceMapping->unmapView();
                if (platform::isWindow(*g_instanceMapping, handle)) {
                    platform::postMessage(*g_instanceMapping, handle,
                                          platform::kActivateInstanceMessage);
                }
            }
            return InstanceStart::Second;
        case platform::InstanceMapping::Status::Created:
            break;
    }
    if (!g_instanceMapping->mapView()) {
        return InstanceStart::Failed;
    }
    g_instanceView = g_instanceMapping.get();
    return InstanceStart::First;
}

void publishWindowHandle(QWidget* window) {
    if (!g_instanceView) {
        return;
    }
    const auto handle = static_cast<std::uint64_t>(window->winId());
    // Listening before the handle is visible, so a second instance that reads
    // it always finds the endpoint.
    g_instanceEndpoint = std::make_unique<platform::InstanceEndpoint>(*g_instanceView, handle);
    g_instanceEndpoint->listen();
    g_instanceView->writeHandle(handle);
    g_instanceView->unmapView();
    g_instanceView = nullptr;
}

void closeInstanceMapping() {
    if (g_instanceView) {
        g_instanceView->unmapView();
        g_instanceView = nullptr;
    }
    g_instanceEndpoint.reset();
    if (g_instanceMapping) {
        g_instanceMapping->close();
        g_instanceMapping.reset();
    }
}
