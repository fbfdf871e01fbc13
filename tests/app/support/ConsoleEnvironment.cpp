#include "ConsoleEnvironment.h"

#include "Loopback.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace apptest {

sim::Options consoleServiceOptions(const std::string& address, const std::string& password) {
    sim::Options options;
    options.address = address;
    options.agentPort = 13000;
    options.baseInfoPort = 11500;
    options.password = password;
    return options;
}

QStringList readLogFiles(const std::string& logDir) {
    QStringList texts;
    QDir dir(QString::fromStdString(logDir));
    const QStringList names = dir.entryList({"*.log"}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xff\xfe")) {
            bytes.remove(0, 2);
        }
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                    bytes.size() / 2);
    }
    return texts;
}

ConsoleEnvironment::ConsoleEnvironment(int net, int host, const std::string& password)
    : exeDir_(std::make_unique<testsupport::ScopedExecutableDir>(dir_.path())),
      address_(testsupport::loopbackAddress(net, host)),
      service_(std::make_unique<sim::ServiceSimulator>(consoleServiceOptions(address_, password))) {
}

ConsoleEnvironment::~ConsoleEnvironment() {
    service_->stop();
}

bool ConsoleEnvironment::startService() {
    return service_->start();
}

void ConsoleEnvironment::stopService() {
    service_->stop();
}

void ConsoleEnvironment::writeSettings(const std::string& content) const {
    dir_.write("config/rigwatch.ini", content);
}

void ConsoleEnvironment::writeServiceSettings(const std::string& extra) const {
    writeSettings("[config]\r\nip = " + address_ + "\r\n" + extra);
}

QString ConsoleEnvironment::logText() const {
    return readLogFiles(dir_.file("log")).join(QString());
}

}  // namespace apptest
