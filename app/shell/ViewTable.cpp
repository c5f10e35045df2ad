#include "app/shell/ViewTable.h"

#include <array>

#include "memory/qt/MemView.h"
#include "monitor/qt/OperationStatusView.h"
#include "monitor/qt/SbdcDetailView.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/qt/SealView.h"

namespace {

// One line per template, in registration order. To plug a view in, replace its nullptr with
// &MakeView<CTheView> (and include the view's header above).
constexpr std::array<ViewFactory, kTemplateCount + 1> kViewFactories = {
    nullptr,  // (unused)
    &MakeView<CSbdcView>,        // 1
    &MakeView<CSbdcDetailView>,  // 2
    &MakeView<CMemView>,  // 3
    nullptr,  // 4 CMemQ7VView
    nullptr,  // 5 CMemExtView
    nullptr,  // 6 CInitCalibAdvancedView
    nullptr,  // 7 CInitCalib90AdvancedView
    nullptr,  // 8 CInitCalibEasyView2
    nullptr,  // 9 CInitCalib90EasyView2
    nullptr,  // 10 CInitCalibSampleView
    nullptr,  // 11 CInitCalib90SampleView
    nullptr,  // 12 CFlashUpdateView
    nullptr,  // 13 CFlashUpdateEasyView
    nullptr,  // 14 CFwUpdateView
    nullptr,  // 15 CSmbusCom2View
    nullptr,  // 16 CRmaView
    nullptr,  // 17 CRmaNewView
    nullptr,  // 18 CPfLogView
    &MakeView<CSealView>,  // 19
    nullptr,  // 20 CLifeTimeView
    &MakeView<COperationStatusView>,  // 21
    nullptr,  // 22 CBlackBoxView
    nullptr,  // 23 CSentry3View
    nullptr,  // 24 CSentry3_2View
    nullptr,  // 25 CSentry3_ConfigView
    nullptr,  // 26 CQ7VView
    nullptr,  // 27 CBMRView
    nullptr,  // 28 CInitCalib90SampleView2
    nullptr,  // 29 CDemo90View
    nullptr,  // 30 CEverymanView
    nullptr,  // 31 CLifetimeExView
    nullptr,  // 32 CFactoryDefaultView
};

std::array<ViewFactory, kTemplateCount + 1> g_overrides{};

bool ValidTemplate(int templateNo) { return templateNo >= 1 && templateNo <= kTemplateCount; }

}  // namespace

ViewFactory ViewFactoryOf(int templateNo) {
    if (!ValidTemplate(templateNo)) return nullptr;
    return g_overrides[templateNo] ? g_overrides[templateNo] : kViewFactories[templateNo];
}

void SetViewFactory(int templateNo, ViewFactory factory) {
    if (ValidTemplate(templateNo)) g_overrides[templateNo] = factory;
}

QWidget* CreateTemplateView(int templateNo, QWidget* parent) {
    if (ViewFactory factory = ViewFactoryOf(templateNo)) return factory(parent);
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("placeholder%1").arg(templateNo));
    return placeholder;
}
