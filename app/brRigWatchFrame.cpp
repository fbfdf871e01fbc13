// Placeholder until the frameless move and resize land.
#include "app/brRigWatch.h"

#include <QMouseEvent>

void brRigWatch::mousePressEvent(QMouseEvent* event) {
    QMainWindow::mousePressEvent(event);
}
void brRigWatch::mouseReleaseEvent(QMouseEvent* event) {
    QMainWindow::mouseReleaseEvent(event);
}
void brRigWatch::mouseMoveEvent(QMouseEvent* event) {
    QMainWindow::mouseMoveEvent(event);
}
