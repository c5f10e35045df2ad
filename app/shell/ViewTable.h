#pragma once
// The views of the document templates. Each function's Qt view is registered once under its view class
// name (the name its template gives in the function table); a template whose view is not built yet opens
// an empty placeholder window.
#include <QWidget>
#include <span>

#include "app/widgets/ViewRegistration.h"

// The registered views.
std::span<const VIEW_REGISTRATION> RegisteredViews();

// The factory of a template, nullptr when the template has no view yet.
ViewFactory ViewFactoryOf(int templateNo);

// The view of a template, or the placeholder (objectName "placeholder<template>") when it has none.
QWidget* CreateTemplateView(int templateNo, QWidget* parent);
