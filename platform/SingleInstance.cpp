// Placeholder until the single-instance object lands.
#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLockFile>

namespace platform {

InstanceMapping::InstanceMapping(const QString& name) : m_name(name) {}
InstanceMapping::~InstanceMapping() {
    close();
}
InstanceMapping::Status InstanceMapping::create() {
    return Status::Failed;
}
bool InstanceMapping::mapView() {
    return false;
}
bool InstanceMapping::isViewMapped() const {
    return false;
}
std::uint64_t InstanceMapping::readHandle() const {
    return 0;
}
bool InstanceMapping::writeHandle(std::uint64_t) {
    return false;
}
void InstanceMapping::unmapView() {}
void InstanceMapping::close() {
    m_lock.reset();
}
QString InstanceMapping::lockPath() const {
    return {};
}
QString InstanceMapping::viewPath() const {
    return {};
}
QString InstanceMapping::endpointName() const {
    return {};
}

bool isWindow(const InstanceMapping&, std::uint64_t) {
    return false;
}
bool postMessage(const InstanceMapping&, std::uint64_t, std::uint32_t) {
    return false;
}

InstanceEndpoint::InstanceEndpoint(const InstanceMapping& mapping, std::uint64_t handle,
                                   QObject* parent)
    : QObject(parent), m_name(mapping.endpointName()), m_handle(handle), m_server(nullptr) {}
InstanceEndpoint::~InstanceEndpoint() = default;
bool InstanceEndpoint::listen() {
    return false;
}
void InstanceEndpoint::onNewConnection() {}

void setForegroundLockTimeout(unsigned) {}

}  // namespace platform
