#pragma once
// How a function's view plugs into the shell: its view class name (as its template in the function table
// names it) and the factory that lives with the view. The shell's view table gathers these; a function
// folder with several views (the history readers) keeps its own table of them.
#include <QWidget>

// Builds a view (its document comes with it) as a child of parent.
using ViewFactory = QWidget* (*)(QWidget* parent);

struct VIEW_REGISTRATION {
    const char* view;  // view class, as a template of the function table names it
    ViewFactory make;  // the factory that lives with the view
};
