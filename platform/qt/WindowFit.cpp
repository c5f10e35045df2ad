#include "platform/qt/WindowFit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {

QFont TitleFont() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // window managers draw titles bold more often than not
    return font;
}

class DialogFitter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog == nullptr || !dialog->isWindow()) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            // A message box sizes itself (fixed) as it shows; every other dialog is fitted here.
            if (!qobject_cast<QMessageBox*>(dialog)) FitDialogToContent(dialog);
            // A question in the middle of a busy operation is answered with the ordinary pointer.
            if (QApplication::overrideCursor() != nullptr && !dialog->property(kArrowPushed).toBool()) {
                QApplication::setOverrideCursor(Qt::ArrowCursor);
                dialog->setProperty(kArrowPushed, true);
            }
        } else if (event->type() == QEvent::Hide && dialog->property(kArrowPushed).toBool()) {
            dialog->setProperty(kArrowPushed, false);
            QApplication::restoreOverrideCursor();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    static constexpr const char* kArrowPushed = "tvkArrowCursorPushed";
};

}  // namespace

int TitleBarHeight(const QWidget* window) {
    const int metric = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return std::max(metric, QFontMetrics(TitleFont()).height() + 8);
}

int TitleBarWidth(const QWidget* window) {
    // Icon on the left, minimise, maximise and close on the right.
    return QFontMetrics(TitleFont()).horizontalAdvance(window->windowTitle()) + 4 * TitleBarHeight(window) +
           16;
}

void FitDialogToContent(QWidget* dialog) {
    QSize size = dialog->size().expandedTo(dialog->sizeHint()).expandedTo(dialog->minimumSizeHint());
    size.setWidth(std::max(size.width(), TitleBarWidth(dialog)));
    if (const QScreen* screen = dialog->screen()) size = size.boundedTo(screen->availableGeometry().size());
    size = size.boundedTo(dialog->maximumSize());
    if (size != dialog->size()) dialog->resize(size);
}

void FitListWidthToItems(QAbstractItemView* list) {
    const int width = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                      list->verticalScrollBar()->sizeHint().width() + 4;
    list->setMinimumWidth(std::max(list->minimumWidth(), width));
}

void InstallDialogFitting() {
    // The fitter dies with its application; a later application (tests) gets a new one.
    static QPointer<DialogFitter> fitter;
    if (fitter || QApplication::instance() == nullptr) return;
    fitter = new DialogFitter(QApplication::instance());
    QApplication::instance()->installEventFilter(fitter);
}
