#include "app/shell/ViewTable.h"

#include <cstring>

#include "app/shell/FunctionTable.h"
#include "app/shell/ShellIds.h"
#include "assistant/qt/EverymanView.h"
#include "calibration/qt/AdvancedView.h"
#include "calibration/qt/EasyView.h"
#include "calibration/qt/CalibViews.h"
#include "history/blackbox/qt/BlackBoxView.h"
#include "history/sentry/qt/SentryViews.h"
#include "history/bmr/qt/BmrView.h"
#include "history/lifetime/qt/LifeTimeView.h"
#include "history/lifetime/qt/LifetimeExView.h"
#include "history/pflog/qt/PfLogView.h"
#include "history/rma/qt/RmaView.h"
#include "calibration/qt/SampleView.h"
#include "memory/qt/MemView.h"
#include "monitor/qt/MonitorViews.h"
#include "update/fwupdate/qt/FwUpdateView.h"
#include "update/qt/UpdateViews.h"

namespace {

// One line per view. A new function's view plugs in here with the factory its folder provides.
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

bool ValidTemplate(int templateNo) { return templateNo >= 1 && templateNo <= kTemplateCount; }

ViewFactory RegisteredFactory(const char* view) {
    for (const VIEW_REGISTRATION& v : kViews)
        if (std::strcmp(v.view, view) == 0) return v.make;
    return nullptr;
}

}  // namespace

std::span<const VIEW_REGISTRATION> RegisteredViews() { return kViews; }

ViewFactory ViewFactoryOf(int templateNo) {
    if (!ValidTemplate(templateNo)) return nullptr;
    return RegisteredFactory(TemplateInfo(templateNo).view);
}

QWidget* CreateTemplateView(int templateNo, QWidget* parent) {
    if (ViewFactory factory = ViewFactoryOf(templateNo)) return factory(parent);
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("placeholder%1").arg(templateNo));
    return placeholder;
}
