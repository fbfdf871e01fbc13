#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A mapped top-level window and its place on the screen.
struct Window {
    QString id;
    QRect rect;
};

// What runs on a display besides the X server.
enum class Desktop {
    WithTray,     // icewm with its system tray
    WithoutTray,  // icewm with the system tray switched off, as on a plain GNOME session
    BareServer,   // no window manager and no tray
};

// An X display of the test's own: Xvfb on a free display number, with icewm
// on it as `desktop` says (window moves, focus, the system tray), driven
// through xdotool as a person would: clicks, typing, keys.
class Display {
public:
    // `home` is a folder for the window manager's own files.
    explicit Display(const std::string& home, Desktop desktop = Desktop::WithTray);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // False, with the reason in error(), when there is no display to run on.
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    QString name() const { return name_; }

    // Puts a console start on this display.
    void applyTo(QProcessEnvironment& env) const;

    // The mapped windows of a process, as the window system reports them.
    std::vector<Window> windows(qint64 pid) const;
    // Waits until a mapped window of `pid` satisfies `match`.
    std::optional<Window> waitForWindow(qint64 pid, const std::function<bool(const Window&)>& match,
                                        int ms) const;
    // Waits until no mapped window of `pid` satisfies `match`.
    bool waitForNoWindow(qint64 pid, const std::function<bool(const Window&)>& match, int ms) const;
    QString activeWindow() const;

    // With `modifiers` ("ctrl", "shift"...) held, when given.
    void click(QPoint at, int button = 1, const QString& modifiers = {}) const;
    void moveMouse(QPoint at) const;
    // Left button down at `from`, moved to `to` in steps, released there.
    void drag(QPoint from, QPoint to) const;
    // Types `text` into the window that has the focus.
    void type(const QString& text) const;
    // Presses keys by X names ("Return", "Escape", "alt+F4", "shift+Down").
    void key(const QString& keys) const;

    QImage screenshot() const;

private:
    QString run(const QString& program, const QStringList& args, bool* ok = nullptr) const;
    QProcessEnvironment env_;
    QString name_;
    QString error_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> wm_;
};

// Windows told apart by size: the login page (430 to 500 × 330), the main
// window (at least 960 × 640), the tray icon (a small window in the panel),
// a menu of a few entries (neither of these, and taller than a tool tip).
bool isLoginPage(const Window& w);
bool isMainWindow(const Window& w);
bool isTrayIcon(const Window& w);
bool isMenu(const Window& w);

// Pixels of `image` within `area` that are plainly red (the table's changed
// values).
int redPixels(const QImage& image, const QRect& area);

}  // namespace e2e
