#include "SimulatorRun.h"

#include <signal.h>

#include <QStringList>

#include "PacketBytes.h"
#include "simulator/RawConnection.h"

namespace simtest {

namespace {

// A length-delimited protobuf field of a short string.
std::string stringField(int number, const std::string& text) {
    std::string out;
    out.push_back(static_cast<char>(number << 3 | 2));
    std::size_t n = text.size();
    do {
        out.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    return out + text;
}

}  // namespace

SimulatorRun::SimulatorRun(const std::string& address, const std::string& database,
                           const std::vector<std::string>& limits)
    : address_(address) {
    QStringList args{"--address", QString::fromStdString(address), "--database",
                     QString::fromStdString(database)};
    if (limits.empty()) {
        process_.start(QStringLiteral(RIGWATCH_SIM_PATH), args);
    } else {
        std::string script;
        for (const std::string& limit : limits) {
            script += "ulimit " + limit + " && ";
        }
        args.prepend(QStringLiteral(RIGWATCH_SIM_PATH));
        args.prepend(QString::fromStdString(script + "exec \"$0\" \"$@\""));
        args.prepend(QStringLiteral("-c"));
        process_.start(QStringLiteral("/bin/sh"), args);
    }
    serving_ = process_.waitForReadyRead(10000) &&
               process_.readLine().startsWith("rigwatch-sim: service on");
}

SimulatorRun::~SimulatorRun() {
    if (running()) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool SimulatorRun::terminate(int ms) {
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    return process_.waitForFinished(ms) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

std::string SimulatorRun::errors() {
    return process_.readAllStandardError().toStdString();
}

std::uint32_t sqlCommand(std::uint16_t port) {
    return port == 11500 ? 258 : 5;
}

std::string confirmRequest(const std::vector<std::string>& names) {
    std::string body;
    for (const auto& n : names) {
        body += stringField(1, n);
    }
    return wire::messageRequest(0x03000014, 1, body);
}

std::string ask(const std::string& address, std::uint16_t port, const std::string& request,
                int ms) {
    sim::RawConnection connection;
    std::string reply;
    if (!connection.connect(address, port) || !connection.send(request) ||
        connection.readReply(reply, ms) != sim::RawConnection::Result::Complete) {
        return {};
    }
    return reply;
}

}  // namespace simtest
