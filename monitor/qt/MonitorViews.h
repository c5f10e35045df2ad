#pragma once
// The views of the monitor functions for the shell's view table: each builds its view (with its document)
// as a child of parent.
#include <QWidget>

QWidget* CreateSbdcView(QWidget* parent);
QWidget* CreateSbdcDetailView(QWidget* parent);
QWidget* CreateSealView(QWidget* parent);
QWidget* CreateOperationStatusView(QWidget* parent);
QWidget* CreateSmbusCom2View(QWidget* parent);
QWidget* CreateDemo90View(QWidget* parent);
