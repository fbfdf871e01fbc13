#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

namespace dialogtest {

// Runs `dialog` modally while `actions` work on it from inside its event
// loop. Returns exec()'s result, or -1 when the actions left the dialog open
// (it is then closed so that the test goes on).
inline int runModal(QDialog& dialog, const std::function<void()>& actions) {
    bool leftOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        actions();
        if (dialog.isVisible()) {
            leftOpen = true;
            dialog.done(-2);
        }
    });
    const int result = dialog.exec();
    return leftOpen ? -1 : result;
}

}  // namespace dialogtest
