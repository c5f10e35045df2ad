#include "app/shell/ViewTable.h"

#include <array>
#include <cstring>

#include "app/shell/FunctionTable.h"
#include "app/shell/ShellIds.h"
#include "history/bmr/qt/BmrView.h"
#include "history/lifetime/qt/LifeTimeView.h"
#include "history/lifetime/qt/LifetimeExView.h"
#include "history/pflog/qt/PfLogView.h"
#include "history/rma/qt/RmaView.h"
#include "memory/qt/MemView.h"
#include "monitor/qt/MonitorViews.h"

namespace {

// One line per view. A new function's view plugs in here with the factory its folder provides.
constexpr VIEW_REGISTRATION kViews[] = {
    {.view = "CSbdcView", .make = &CreateSbdcView},
    {.view = "CSbdcDetailView", .make = &CreateSbdcDetailView},
    {.view = "CMemView", .make = &CreateMemView},
    {.view = "CSealView", .make = &CreateSealView},
    {.view = "COperationStatusView", .make = &CreateOperationStatusView},
    {.view = "CPfLogView", .make = &CreatePfLogView},
    {.view = "CLifeTimeView", .make = &CreateLifeTimeView},
    {.view = "CLifetimeExView", .make = &CreateLifetimeExView},
    {.view = "CRmaView", .make = &CreateRmaView},
    {.view = "CRmaNewView", .make = &CreateRmaNewView},
    {.view = "CBMRView", .make = &CreateBMRView},
};

std::array<ViewFactory, kTemplateCount + 1> g_overrides{};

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
    return g_overrides[templateNo] ? g_overrides[templateNo]
                                   : RegisteredFactory(TemplateInfo(templateNo).view);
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
