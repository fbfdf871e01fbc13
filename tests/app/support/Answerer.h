#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class BrMessageBox;

namespace apptest {

// Runs `action` from a timer on the widget of type T that is the active popup
// (a menu) or the active modal widget (a dialog) and shown: once, or with
// `every` each time one is up while this lives (the action then closes it,
// or it is answered again).
template <typename T>
class Answerer {
public:
    explicit Answerer(std::function<void(T*)> action, bool every = false)
        : action_(std::move(action)), every_(every) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            T* widget = qobject_cast<T*>(QApplication::activePopupWidget());
            if (!widget) {
                widget = qobject_cast<T*>(QApplication::activeModalWidget());
            }
            if (!widget || !widget->isVisible()) {
                return;
            }
            if (!every_) {
                timer_.stop();
            }
            answered = true;
            action_(widget);
        });
        timer_.start();
    }

    bool answered = false;

private:
    std::function<void(T*)> action_;
    bool every_;
    QTimer timer_;
};

// Accepts every change alert as soon as it is shown, noting its count and,
// through `onShown`, whatever the test wants to see at that moment.
class AlertAnswerer {
public:
    AlertAnswerer();

    std::vector<int> counts;
    std::function<void(BrMessageBox*)> onShown;

private:
    Answerer<BrMessageBox> answerer_;
};

// Lets queued alerts run; an alert raised meanwhile is answered inside.
void settle();

// Runs the application's event loop, as main does, until something ends it;
// -1 when nothing has after `guardMs`. The guard only stops a hang: it goes
// with the call, so it never ends the loop of a later test.
int execApplication(int guardMs = 120000);

}  // namespace apptest
