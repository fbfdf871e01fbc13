#include "app/Globals.h"

#include "platform/ModulePath.h"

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
    QString dir = QString::fromStdString(platform::executableDir());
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
