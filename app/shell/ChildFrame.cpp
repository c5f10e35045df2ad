#include "app/shell/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QScrollArea>

#include "app/shell/Artwork.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"
#include "calibration/qt/StepRunner.h"
#include "platform/Ui.h"

bool CalibrationCloseAllowed(const QObject& windows) {
    if (!OwnDataPendingIn(windows)) return true;
    return platform::Ask(kCalibrationCloseQuestion, platform::kAppCaption, platform::Buttons::OkCancel,
                         platform::Icon::Warning) == platform::Answer::Ok;
}

CChildFrame::CChildFrame(int templateNo, QWidget* view, QWidget* parent)
    : QMdiSubWindow(parent), templateNo_(templateNo) {
    setObjectName(QStringLiteral("child%1").arg(templateNo));
    // A maximise box and no sizing border: the child is always shown maximised.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    // Like a form view, a view larger than the window scrolls instead of being cut off.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("viewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(view);
    setWidget(scroll);
    const QString title = view->windowTitle();
    setWindowTitle(title.isEmpty() ? QString::fromUtf8(TemplateInfo(templateNo).docType) : title);
    resize(1500, 800);
}

void CChildFrame::ActivateFrame() {
    if (!isMaximized()) showMaximized();
}

bool CChildFrame::CloseWithoutAsking() {
    skipGuard_ = true;
    const bool closed = close();
    skipGuard_ = false;
    return closed;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // A calibration form in any window of the tool counts, not only one in this window.
    const QObject& windows = mdiArea() != nullptr ? static_cast<const QObject&>(*mdiArea()) : *this;
    if (!skipGuard_ && !CalibrationCloseAllowed(windows)) {
        event->ignore();
        return;
    }
    // The view may refuse (an operation still running).
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    emit Closed(this);
    deleteLater();
}
