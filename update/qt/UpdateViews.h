#pragma once
// The views of the flash update functions; each registers with the shell by its factory.
class QWidget;

QWidget* CreateFlashUpdateView(QWidget* parent);
QWidget* CreateFactoryDefaultView(QWidget* parent);
QWidget* CreateFlashUpdateEasyView(QWidget* parent);
