/*
 * Maps each history view class name to the function that creates it, in a fixed table.
 * HistoryViews returns a span over that static table, so callers can keep it for as long as the
 * program runs.
 */
#include "history/qt/HistoryViews.h"

#include "history/blackbox/qt/BlackBoxView.h"
#include "history/bmr/qt/BmrView.h"
#include "history/lifetime/qt/LifeTimeView.h"
#include "history/lifetime/qt/LifetimeExView.h"
#include "history/pflog/qt/PfLogView.h"
#include "history/rma/qt/RmaView.h"
#include "history/sentry/qt/SentryViews.h"

namespace {

// One line per view, under the view class its template names in the function table.
constexpr VIEW_REGISTRATION kHistoryViews[] = {
    {.view = "CBlackBoxView", .make = &CreateBlackBoxView},
    {.view = "CSentry3View", .make = &CreateSentry3View},
    {.view = "CSentry3_2View", .make = &CreateSentry3_2View},
    {.view = "CSentry3_ConfigView", .make = &CreateSentry3_ConfigView},
    {.view = "CPfLogView", .make = &CreatePfLogView},
    {.view = "CLifeTimeView", .make = &CreateLifeTimeView},
    {.view = "CLifetimeExView", .make = &CreateLifetimeExView},
    {.view = "CRmaView", .make = &CreateRmaView},
    {.view = "CRmaNewView", .make = &CreateRmaNewView},
    {.view = "CBMRView", .make = &CreateBMRView},
};

}  // namespace

// The span covers all ten registrations in table order.
std::span<const VIEW_REGISTRATION> HistoryViews() { return kHistoryViews; }
