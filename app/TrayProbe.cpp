// rigwatch-tray-probe: exits with 0 when a console started in this session
// finds a system tray to hide to (the check its window makes when it is
// closed), else with 1. scripts/demo asks it what closing the window does.
#include <QApplication>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1;
}
