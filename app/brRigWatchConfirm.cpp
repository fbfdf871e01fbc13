// Placeholder until confirming and the selection slots land.
#include "app/brRigWatch.h"

void brRigWatch::onTreeViewCurrentChanged(QModelIndex, QModelIndex) {}
void brRigWatch::onTreeViewDbClicked(QModelIndex) {}
void brRigWatch::onHardwareCurrentChanged(QModelIndex, QModelIndex) {}
void brRigWatch::onHardwareSelectChanged(QItemSelection, QItemSelection) {}
void brRigWatch::onShowHardwareDetail() {}
void brRigWatch::onHardwareDoubleClicked(QModelIndex) {}
void brRigWatch::onMenuRequested(QPoint) {}
void brRigWatch::onConfirmChangeClicked() {}
