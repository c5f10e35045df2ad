#pragma once
// The views of the history readers, one line per view in HistoryViews.cpp; the shell's view table takes
// them all from here.
#include <span>

#include "app/widgets/ViewRegistration.h"

std::span<const VIEW_REGISTRATION> HistoryViews();
