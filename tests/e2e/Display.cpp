#include "Display.h"

#include "Console.h"
#include "Pixels.h"

#include <QThread>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace {

const QSize kScreen(1280, 1024);

QString which(const QString& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const QString path = QString(dir) + program;
        if (std::filesystem::exists(path.toStdString())) {
            return path;
        }
    }
    return {};
}

}  // namespace

Display::Display(const std::string& home, Desktop desktop) {
    for (const char* tool : {"Xvfb", "icewm", "xdotool", "xprop", "xwininfo", "import"}) {
        if (which(tool).isEmpty()) {
            error_ =
                QString("no display: %1 is not installed (scripts/test installs it)").arg(tool);
            return;
        }
    }
    // -displayfd: Xvfb takes the first free display number and writes it
    // once it accepts connections.
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_->start("Xvfb", {"-displayfd", "1", "-screen", "0",
                          QString("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                          "-nolisten", "tcp", "-noreset"});
    if (!xvfb_->waitForStarted(5000)) {
        error_ = "no display: Xvfb does not start";
        return;
    }
    QByteArray number;
    waitFor(
        [&] {
            xvfb_->waitForReadyRead(100);
            number += xvfb_->readAllStandardOutput();
            return number.contains('\n') || xvfb_->state() == QProcess::NotRunning;
        },
        15000);
    if (!number.contains('\n')) {
        error_ = "no display: Xvfb gave no display number: " +
                 QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return;
    }
    name_ = ":" + QString::fromLatin1(number.trimmed());

    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", name_);
    env_.insert("HOME", QString::fromStdString(home));
    env_.remove("DBUS_SESSION_BUS_ADDRESS");
    env_.remove("XAUTHORITY");
    if (desktop == Desktop::BareServer) {
        return;
    }
    if (desktop == Desktop::WithoutTray) {
        const std::string config = home + "/icewm";
        std::filesystem::create_directories(config);
        std::ofstream(config + "/preferences") << "TaskBarEnableSystemTray=0\n";
        env_.insert("ICEWM_PRIVCFG", QString::fromStdString(config));
    }

    wm_ = std::make_unique<QProcess>();
    wm_->setProcessEnvironment(env_);
    wm_->setStandardOutputFile(QProcess::nullDevice());
    wm_->setStandardErrorFile(QProcess::nullDevice());
    wm_->start("icewm", QStringList());
    if (!wm_->waitForStarted(5000)) {
        error_ = "no display: icewm does not start";
        return;
    }
    // The task bar holds the tray, when there is one.
    const bool tray = desktop == Desktop::WithTray;
    const bool managed = waitFor(
        [&] {
            return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") &&
                   run("xwininfo", {"-root", "-tree"})
                       .contains(tray ? "\"SystemTray\"" : "\"TaskBar\"");
        },
        15000);
    if (!managed) {
        error_ = "no display: icewm did not take the screen (no window manager, no task bar)";
    } else if (!tray && run("xwininfo", {"-root", "-tree"}).contains("\"SystemTray\"")) {
        error_ = "no display: icewm shows a system tray although it is switched off";
    }
}

Display::~Display() {
    for (auto* p : {wm_.get(), xvfb_.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

void Display::applyTo(QProcessEnvironment& env) const {
    env.insert("DISPLAY", name_);
    env.insert("QT_QPA_PLATFORM", "xcb");
}

QString Display::run(const QString& program, const QStringList& args, bool* ok) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    const bool finished = p.waitForStarted(5000) && p.waitForFinished(10000);
    if (ok) {
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::vector<Window> Display::windows(qint64 pid) const {
    std::vector<Window> found;
    const QStringList ids =
        run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        bool ok = false;
        const QStringList lines =
            run("xdotool", {"getwindowgeometry", "--shell", id}, &ok).split('\n');
        if (!ok) {
            continue;  // gone meanwhile
        }
        Window w;
        w.id = id.trimmed();
        for (const QString& line : lines) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) {
                w.rect.moveLeft(value.toInt());
            } else if (line.startsWith("Y=")) {
                w.rect.moveTop(value.toInt());
            } else if (line.startsWith("WIDTH=")) {
                w.rect.setWidth(value.toInt());
            } else if (line.startsWith("HEIGHT=")) {
                w.rect.setHeight(value.toInt());
            }
        }
        found.push_back(w);
    }
    return found;
}

std::optional<Window> Display::waitForWindow(qint64 pid,
                                             const std::function<bool(const Window&)>& match,
                                             int ms) const {
    std::optional<Window> result;
    waitFor(
        [&] {
            for (const Window& w : windows(pid)) {
                if (match(w)) {
                    result = w;
                    return true;
                }
            }
            return false;
        },
        ms);
    return result;
}

bool Display::waitForNoWindow(qint64 pid, const std::function<bool(const Window&)>& match,
                              int ms) const {
    return waitFor(
        [&] {
            for (const Window& w : windows(pid)) {
                if (match(w)) {
                    return false;
                }
            }
            return true;
        },
        ms);
}

QString Display::activeWindow() const {
    return run("xdotool", {"getactivewindow"}).trimmed();
}

void Display::moveMouse(QPoint at) const {
    // --sync waits for the pointer to move, for ever when it is there already.
    const QString place = run("xdotool", {"getmouselocation", "--shell"});
    if (place.contains(QString("X=%1\n").arg(at.x())) &&
        place.contains(QString("Y=%1\n").arg(at.y()))) {
        return;
    }
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

void Display::drag(QPoint from, QPoint to) const {
    moveMouse(from);
    run("xdotool", {"mousedown", "1"});
    constexpr int kSteps = 5;
    for (int step = 1; step <= kSteps; ++step) {
        moveMouse(from + (to - from) * step / kSteps);
        QThread::msleep(30);
    }
    run("xdotool", {"mouseup", "1"});
    QThread::msleep(150);
}

void Display::click(QPoint at, int button, const QString& modifiers) const {
    moveMouse(at);
    if (!modifiers.isEmpty()) {
        run("xdotool", {"keydown", modifiers});
    }
    run("xdotool", {"click", QString::number(button)});
    if (!modifiers.isEmpty()) {
        run("xdotool", {"keyup", modifiers});
    }
    QThread::msleep(150);
}

void Display::type(const QString& text) const {
    run("xdotool", {"type", "--delay", "30", "--", text});
}

void Display::key(const QString& keys) const {
    run("xdotool", {"key", "--delay", "50", keys});
    QThread::msleep(100);
}

QImage Display::screenshot() const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start("import", {"-window", "root", "png:-"});
    p.waitForStarted(5000);
    p.waitForFinished(20000);
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

bool isLoginPage(const Window& w) {
    return w.rect.width() >= 430 && w.rect.width() <= 500 && w.rect.height() == 330;
}

bool isMainWindow(const Window& w) {
    return w.rect.width() >= 960 && w.rect.height() >= 640;
}

bool isTrayIcon(const Window& w) {
    return w.rect.width() <= 48 && w.rect.height() <= 48 && w.rect.top() > kScreen.height() - 60;
}

bool isMenu(const Window& w) {
    return !isLoginPage(w) && !isMainWindow(w) && !isTrayIcon(w) && w.rect.height() >= 40 &&
           w.rect.height() <= 200 && w.rect.width() <= 300;
}

int redPixels(const QImage& image, const QRect& area) {
    return pixels::countWhere(
        image, area, [](QRgb p) { return qRed(p) >= 180 && qGreen(p) <= 90 && qBlue(p) <= 90; });
}

}  // namespace e2e
