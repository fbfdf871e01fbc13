#pragma once

#include "logging/Logger.h"
#include "platform/SingleInstance.h"
#include "service/NServiceInterface.h"

#include <memory>

class QString;
class QWidget;

// The process-wide objects of the console, all used on the GUI thread.

// The logger; null before createLogger and after destroyLogger, when a log
// call writes nothing.
extern liblog::CLogger* g_logger;
// The single-instance object, open from the check in main until main ends.
extern std::unique_ptr<platform::InstanceMapping> g_instanceMapping;
// The object's 8 bytes while mapped: the same object as g_instanceMapping, or
// null once publishWindowHandle has unmapped them.
extern platform::InstanceMapping* g_instanceView;
// The endpoint through which a second instance raises the main window; made
// by publishWindowHandle.
extern std::unique_ptr<platform::InstanceEndpoint> g_instanceEndpoint;
// The client on AGENT_SERVICE_PORT (13000): every query but the machine list, every confirm.
extern std::shared_ptr<NServiceInterface> g_agentService;
// The client on BASEINFO_SERVICE_PORT (11500): the machine list only.
extern std::unique_ptr<NServiceInterface> g_machineService;

// The object's name.
extern const char* const kInstanceName;

// The executable's folder without a trailing "/" (what the application
// directory is; tests move it with testsupport::ScopedExecutableDir), as Qt's
// file classes reach it: its own path where Qt's local 8-bit file names spell
// its bytes, else "/proc/self/fd/N" of a descriptor of it. The console finds
// "config/" here.
QString applicationDir();

void createLogger();
void destroyLogger();

// What the single-instance check at the start of main found.
enum class InstanceStart {
    First,   // this process holds the object, its view mapped in g_instanceView
    Second,  // another console holds it; its published window was asked to come to the front
    Failed,  // the object could not be made; g_instanceMapping->error() says why
};
// Makes g_instanceMapping and the check. The raise request does not wait for
// the running console: it waits in the endpoint's connection until that
// console's event loop is free.
InstanceStart startSingleInstance();

// While the view is mapped: writes the window's handle into it, unmaps it and
// starts the endpoint that answers for that handle. Else nothing.
void publishWindowHandle(QWidget* window);

// Unmaps the view and closes the object, each where still set.
void closeInstanceMapping();
