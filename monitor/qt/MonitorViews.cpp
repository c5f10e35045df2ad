#include "monitor/qt/MonitorViews.h"

#include "monitor/qt/OperationStatusView.h"
#include "monitor/qt/SbdcDetailView.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/qt/SealView.h"

QWidget* CreateSbdcView(QWidget* parent) { return new CSbdcView(parent); }
QWidget* CreateSbdcDetailView(QWidget* parent) { return new CSbdcDetailView(parent); }
QWidget* CreateSealView(QWidget* parent) { return new CSealView(parent); }
QWidget* CreateOperationStatusView(QWidget* parent) { return new COperationStatusView(parent); }
