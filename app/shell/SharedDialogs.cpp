/*
 * Runs the definition scan in a worker behind a frameless modal dialog. A 100 ms timer polls
 * XmlFile's scan counters for the label and bar, and closes the dialog once result_ leaves
 * kRunning.
 */
#include "app/shell/SharedDialogs.h"

#include <QKeyEvent>

#include "app/shell/Preparation.h"
#include "app/widgets/QtHelpers.h"
#include "definitions/XmlFile.h"

// ---- CPreparationProgDlg ----

CPreparationProgDlg::CPreparationProgDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preparationDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    BuildProgressBox(this, label_, bar_, ok_, 15);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &CPreparationProgDlg::OnTimer);
}

// Joining here keeps the worker, whose lambda uses this, from outliving the dialog.
CPreparationProgDlg::~CPreparationProgDlg() { worker_.Join(); }

int CPreparationProgDlg::Run() {
    XmlFile.userCsvFlag = 0;
    // Reset before Start so no tick sees an earlier run's code.
    result_.store(platform::Worker::kRunning);
    const bool started = worker_.Start([this] {
        const int result = AnalyzeProc();
        result_.store(result);
        // The dialog ends as soon as the scan has, not at the next tick.
        QMetaObject::invokeMethod(this, &CPreparationProgDlg::OnTimer, Qt::QueuedConnection);
        return result;
    });
    if (!started) return kAnalyzeFailed;
    timer_.start();
    exec();
    worker_.Join();
    return result_.load();
}

void CPreparationProgDlg::OnTimer() {
    if (result_.load() == platform::Worker::kRunning) {
        const int done = XmlFile.scanDone.load();
        const QString text = Qs(PreparationLabel(XmlFile, done));
        if (!text.isEmpty() && text != label_->text()) label_->setText(text);
        bar_->setValue(PreparationPercent(done, XmlFile.scanListed.load()));
        return;
    }
    // Both the queued call and a tick can see the finished code; only the first stops the timer
    // and accepts.
    if (!timer_.isActive()) return;  // already ended
    timer_.stop();
    bar_->setValue(100);
    accept();
}

void CPreparationProgDlg::keyPressEvent(QKeyEvent* event) {
    // With reject() empty, only the scan's end closes the dialog.
    if (IsEnterOrEscape(event)) return;
    QDialog::keyPressEvent(event);
}
