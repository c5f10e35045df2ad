/*
 * One factory per monitor view. Each allocates its view with new as a child of parent, so Qt's
 * parent ownership deletes it when parent is non-null; callers receive a plain QWidget and never
 * include the view headers.
 */
#include "monitor/qt/MonitorViews.h"

#include "monitor/qt/Demo90View.h"
#include "monitor/qt/OperationStatusView.h"
#include "monitor/qt/SbdcDetailView.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/qt/SealView.h"
#include "monitor/qt/SmbusCom2View.h"

QWidget* CreateSbdcView(QWidget* parent) { return new CSbdcView(parent); }
QWidget* CreateSbdcDetailView(QWidget* parent) { return new CSbdcDetailView(parent); }
QWidget* CreateSealView(QWidget* parent) { return new CSealView(parent); }
QWidget* CreateOperationStatusView(QWidget* parent) { return new COperationStatusView(parent); }
QWidget* CreateSmbusCom2View(QWidget* parent) { return new CSmbusCom2View(parent); }
QWidget* CreateDemo90View(QWidget* parent) { return new CDemo90View(parent); }
