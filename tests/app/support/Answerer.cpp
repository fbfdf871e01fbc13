#include "Answerer.h"

#include "views/BrMessageBox.h"

#include <QCoreApplication>
#include <QTest>

namespace apptest {

AlertAnswerer::AlertAnswerer()
    : answerer_(
          [this](BrMessageBox* box) {
              counts.push_back(box->changedCount());
              if (onShown) {
                  onShown(box);
              }
              box->accept();
          },
          true) {}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

int execApplication(int guardMs) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(-1); });
    guard.start(guardMs);
    return QApplication::exec();
}

}  // namespace apptest
