#pragma once
// The view each document template opens. A function whose view is not built yet opens an empty
// placeholder window; its view plugs in by its line in ViewTable.cpp.
#include <QWidget>

#include "app/shell/ShellModel.h"

// Builds the view of a template (its document comes with it) as a child of parent.
using ViewFactory = QWidget* (*)(QWidget* parent);

// The factory of a template, nullptr when the template has no view yet.
ViewFactory ViewFactoryOf(int templateNo);
// Replaces the factory of a template for this run (tests); nullptr restores the table's.
void SetViewFactory(int templateNo, ViewFactory factory);

// The view of a template, or the placeholder (objectName "placeholder<template>") when it has none.
QWidget* CreateTemplateView(int templateNo, QWidget* parent);

// Helper for the table: a view class constructed with its parent.
template <class View>
QWidget* MakeView(QWidget* parent) {
    return new View(parent);
}
