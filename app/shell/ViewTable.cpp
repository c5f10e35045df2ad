/*
 * Maps document templates to Qt views. A fixed list of view factories is joined once with the
 * history views' list into a single table. A template number is turned into its view class name
 * through TemplateInfo, and that name is looked up in the table by string comparison.
 * CreateTemplateView builds the registered view, or a named empty placeholder when the lookup
 * finds nothing.
 */
#include "app/shell/ViewTable.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "app/shell/FunctionTable.h"
#include "app/shell/ShellIds.h"
#include "assistant/qt/EverymanView.h"
#include "calibration/qt/AdvancedView.h"
#include "calibration/qt/CalibViews.h"
#include "calibration/qt/EasyView.h"
#include "calibration/qt/SampleView.h"
#include "history/qt/HistoryViews.h"
#include "memory/qt/MemView.h"
#include "monitor/qt/MonitorViews.h"
#include "update/fwupdate/qt/FwUpdateView.h"
#include "update/qt/UpdateViews.h"

namespace {

// One line per view. A new function's view plugs in here with the factory its folder provides; the history
// readers' views plug into history/qt/HistoryViews.cpp.
constexpr VIEW_REGISTRATION kViews[] = {
    {.view = "CSbdcView", .make = &CreateSbdcView},
    {.view = "CSbdcDetailView", .make = &CreateSbdcDetailView},
    {.view = "CMemView", .make = &CreateMemView},
    {.view = "CMemQ7VView", .make = &CreateMemQ7VView},
    {.view = "CMemExtView", .make = &CreateMemExtView},
    {.view = "CQ7VView", .make = &CreateQ7VView},
    {.view = "CSealView", .make = &CreateSealView},
    {.view = "COperationStatusView", .make = &CreateOperationStatusView},
    {.view = "CEverymanView", .make = &CreateEverymanView},
    {.view = "CSmbusCom2View", .make = &CreateSmbusCom2View},
    {.view = "CDemo90View", .make = &CreateDemo90View},
    {.view = "CInitCalibEasyView2", .make = &CreateInitCalibEasyView2},
    {.view = "CInitCalib90EasyView2", .make = &CreateInitCalib90EasyView2},
    {.view = "CInitCalibAdvancedView", .make = &CreateInitCalibAdvancedView},
    {.view = "CInitCalib90AdvancedView", .make = &CreateInitCalib90AdvancedView},
    {.view = "CInitCalib90SampleView2", .make = &CreateInitCalib90SampleView2},
    {.view = "CInitCalib90SampleView", .make = &CreateInitCalib90SampleView},
    {.view = "CInitCalibSampleView", .make = &CreateInitCalibSampleView},
    {.view = "CFlashUpdateView", .make = &CreateFlashUpdateView},
    {.view = "CFactoryDefaultView", .make = &CreateFactoryDefaultView},
    {.view = "CFlashUpdateEasyView", .make = &CreateFlashUpdateEasyView},
    {.view = "CFwUpdateView", .make = &CreateFwUpdateView},
};

// This table and the history readers' own, in that order.
const std::vector<VIEW_REGISTRATION>& AllViews() {
    // The static is built on first use, and C++ guarantees that this happens only once even with
    // concurrent callers. Every caller then shares the same vector.
    static const std::vector<VIEW_REGISTRATION> views = [] {
        std::vector<VIEW_REGISTRATION> all(std::begin(kViews), std::end(kViews));
        const std::span<const VIEW_REGISTRATION> history = HistoryViews();
        // History entries come after kViews, so a duplicate name resolves to the kViews entry.
        all.insert(all.end(), history.begin(), history.end());
        return all;
    }();
    return views;
}

// Template numbers run from 1 to kTemplateCount; 0 and anything beyond give no factory.
bool ValidTemplate(int templateNo) { return templateNo >= 1 && templateNo <= kTemplateCount; }

ViewFactory RegisteredFactory(const char* view) {
    // This is a linear search by name with strcmp, and the first entry with a matching name wins.
    for (const VIEW_REGISTRATION& v : AllViews())
        if (std::strcmp(v.view, view) == 0) return v.make;
    return nullptr;
}

}  // namespace

// The span views the static vector, so it stays valid for the rest of the program.
std::span<const VIEW_REGISTRATION> RegisteredViews() { return AllViews(); }

ViewFactory ViewFactoryOf(int templateNo) {
    if (!ValidTemplate(templateNo)) return nullptr;
    return RegisteredFactory(TemplateInfo(templateNo).view);
}

QWidget* CreateTemplateView(int templateNo, QWidget* parent) {
    if (ViewFactory factory = ViewFactoryOf(templateNo)) return factory(parent);
    // For example, template 5 gives a widget named "placeholder5", which belongs to parent when
    // parent is not null.
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("placeholder%1").arg(templateNo));
    return placeholder;
}
