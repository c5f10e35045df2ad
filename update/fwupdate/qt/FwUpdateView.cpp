/*
 * Builds the FW Update window and forwards each button to the CFwUpdateDoc it owns, passing the
 * typed values as an FW_ENTRY read from the edits at click time. Buttons that start a release run,
 * a many-files run or a send also start a 100 ms timer. Each tick polls the file run and the send,
 * moves the queued log lines into the list and refreshes the many-files label, and the timer stops
 * itself once both are idle. While the document is busy the work buttons are disabled and the
 * window will not close.
 */
#include "update/fwupdate/qt/FwUpdateView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "app/widgets/QtHelpers.h"
#include "link/GaugeProtocol.h"
#include "platform/AppFolder.h"
#include "platform/Ui.h"

namespace {

// One row of the information group: command goes to OnBtnStatusRead, except 0, which is routed to
// OnBtnBatteryInfo.
struct ReadButton {
    const char* caption;
    const char* name;
    uint8_t command;  // 0: the battery information block
};
// Index n here, in kResultNames and in results_ must describe the same row, because the loop in
// BuildControlGroup pairs them by position.
constexpr ReadButton kReads[] = {
    {.caption = "Update Status", .name = "buttonUpdateStatus", .command = gauge::kFwUpdateControl},
    {.caption = "F/W Update Error", .name = "buttonFwUpdateErr", .command = gauge::kFwUpdateError},
    {.caption = "Invalid Error", .name = "buttonInvalidErr", .command = gauge::kFwInvalidError},
    {.caption = "Battery Information", .name = "buttonBatteryInfo", .command = 0},
};
// Object names of the read-only result edits, in the same order as kReads.
constexpr const char* kResultNames[] = {"editUpdateStatus", "editFwUpdateErr", "editInvalidErr",
                                        "editBatteryInfo"};

}  // namespace

QWidget* CreateFwUpdateView(QWidget* parent) { return new CFwUpdateView(parent); }

// The document is created in the initializer list, so it exists before any widget and before the
// sink is set.
CFwUpdateView::CFwUpdateView(QWidget* parent) : QWidget(parent), doc_(std::make_unique<CFwUpdateDoc>()) {
    setObjectName(QStringLiteral("CFwUpdateView"));
    setWindowTitle(QString::fromUtf8(kFwUpdateTitle));
    // From here on, the document's log lines arrive at OnLogLine.
    doc_->Log().SetSink(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(BuildPackageGroup(), 0, 0);
    grid->addWidget(BuildControlGroup(), 1, 0);
    // The log spans rows 0 to 2 of column 1, beside both groups.
    grid->addWidget(BuildLogGroup(), 0, 1, 3, 1);
    // Only the log grows with the window; the groups keep their size at the top left.
    grid->setColumnStretch(1, 1);
    // Row 2 holds nothing in column 0, so it takes up the extra height and keeps the two groups at
    // the top.
    grid->setRowStretch(2, 1);
    // The timer is not started here; only a button whose document call returned true starts it.
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CFwUpdateView::OnTimer);
}

CFwUpdateView::~CFwUpdateView() {
    // Stopping the timer first keeps OnTimer from reaching the document while it is being
    // destroyed.
    timer_->stop();
    doc_.reset();  // waits for a worker; its last lines are dropped with the view
}

// Each button made here joins workButtons_, so UpdateButtons disables it during a run. A null slot
// lets the caller connect its own handler, as the read buttons do.
QPushButton* CFwUpdateView::Button(const char* text, const char* name, void (CFwUpdateView::*slot)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromUtf8(name));
    if (slot != nullptr) connect(b, &QPushButton::clicked, this, slot);
    workButtons_.append(b);
    return b;
}

// Every edit made here gets the Ctrl+V/C/X filter. file_ is created directly, so it keeps the
// standard QLineEdit shortcuts.
QLineEdit* CFwUpdateView::Edit(const char* name, bool readOnly) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromUtf8(name));
    e->setReadOnly(readOnly);
    e->installEventFilter(this);
    return e;
}

QWidget* CFwUpdateView::BuildPackageGroup() {
    auto* box = new QGroupBox(QStringLiteral("Firmware-update package"), this);
    auto* g = new QGridLayout(box);
    file_ = new QLineEdit(box);
    file_->setObjectName(QStringLiteral("editFile"));
    file_->setMinimumWidth(280);
    key_ = Edit("editKey");
    // The validator accepts values up to 9999. Keys above 15 get past it and are left to the
    // document to question or refuse.
    key_->setValidator(new QIntValidator(0, 9999, key_));
    version_ = Edit("editVersion");
    g->addWidget(new QLabel(QStringLiteral("File : "), box), 0, 0);
    g->addWidget(file_, 0, 1, 1, 2);
    g->addWidget(Button("Browse", "buttonBrowse", &CFwUpdateView::OnBtnBrowse), 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Key No ( 0 - 15 )"), box), 1, 0);
    g->addWidget(key_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Package version"), box), 2, 0);
    g->addWidget(version_, 2, 1);

    auto* create = new QGroupBox(QStringLiteral("Create File"), box);
    auto* c = new QGridLayout(create);
    c->addWidget(Button("Add SUM to .mot file", "buttonAddSum", &CFwUpdateView::OnBtnAddSum), 0, 0);
    c->addWidget(Button("Make Release file", "buttonMakeRelease", &CFwUpdateView::OnBtnMakeRelease), 0, 1);
    c->addWidget(Button("Verification", "buttonVerification", &CFwUpdateView::OnBtnVerification), 0, 2);
    makeTen_ = new QCheckBox(QStringLiteral("Make 10 files"), create);
    makeTen_->setObjectName(QStringLiteral("checkMakeTen"));
    c->addWidget(makeTen_, 1, 1);
    g->addWidget(create, 3, 0, 1, 4);

    auto* many = new QGroupBox(QStringLiteral("Make 10000 files"), box);
    auto* m = new QGridLayout(many);
    createNum_ = Edit("editCreateNum");
    createNum_->setValidator(new QIntValidator(0, 99999, createNum_));
    // Hidden until OnTimer finds labelShown set for a many-files run.
    progress_ = new QLabel(QStringLiteral("Wait..."), many);
    progress_->setObjectName(QStringLiteral("labelProgress"));
    progress_->setVisible(false);
    m->addWidget(new QLabel(QStringLiteral("Create num"), many), 0, 0);
    m->addWidget(createNum_, 0, 1);
    m->addWidget(Button("Make files", "buttonMakeFiles", &CFwUpdateView::OnBtnMake10000Files), 0, 2);
    m->addWidget(progress_, 1, 0, 1, 3);
    g->addWidget(many, 4, 0, 1, 4);
    return box;
}

QWidget* CFwUpdateView::BuildControlGroup() {
    auto* box = new QWidget(this);
    auto* v = new QGridLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* control = new QGroupBox(QStringLiteral("FW Update Control"), box);
    auto* c = new QGridLayout(control);
    c->addWidget(Button("Ready", "buttonReady", &CFwUpdateView::OnBtnReady), 0, 0);
    c->addWidget(Button("Update F/W", "buttonUpdateFw", &CFwUpdateView::OnBtnUpdateFw), 0, 1);
    c->addWidget(Button("End of Update", "buttonEndOfUpdate", &CFwUpdateView::OnBtnEndOfUpdate), 0, 2);
    v->addWidget(control, 0, 0);
    auto* info = new QGroupBox(QStringLiteral("FW Update Information"), box);
    auto* i = new QGridLayout(info);
    // n is captured by value and r is copied, so each lambda keeps its own row after the loop
    // ends.
    for (int n = 0; n < 4; ++n) {
        const ReadButton& r = kReads[n];
        results_[n] = Edit(kResultNames[n], true);
        results_[n]->setMinimumWidth(170);
        QPushButton* b = Button(r.caption, r.name, nullptr);
        connect(b, &QPushButton::clicked, this, [this, n, r] {
            // The read runs inside the click handler and its text replaces the row's result edit.
            results_[n]->setText(
                Qs(r.command == 0 ? doc_->OnBtnBatteryInfo() : doc_->OnBtnStatusRead(r.command)));
        });
        i->addWidget(b, n, 0);
        i->addWidget(results_[n], n, 1);
    }
    v->addWidget(info, 1, 0);
    return box;
}

QWidget* CFwUpdateView::BuildLogGroup() {
    auto* box = new QWidget(this);
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(box);
    list_->setObjectName(QStringLiteral("listLog"));
    list_->setMinimumWidth(330);
    recordLog_ = new QCheckBox(QStringLiteral("Record log"), box);
    recordLog_->setObjectName(QStringLiteral("checkRecordLog"));
    // The checkbox state goes straight to the log; nothing else keeps it.
    connect(recordLog_, &QCheckBox::toggled, this, [this](bool on) { doc_->Log().SetRecordLog(on); });
    // Clear is not made through Button, so it stays enabled during runs.
    auto* clear = new QPushButton(QStringLiteral("Clear"), box);
    clear->setObjectName(QStringLiteral("buttonClear"));
    connect(clear, &QPushButton::clicked, this, &CFwUpdateView::OnBtnClear);
    g->addWidget(list_, 0, 0, 1, 2);
    g->addWidget(clear, 1, 0);
    g->addWidget(recordLog_, 1, 1);
    return box;
}

// Takes a snapshot of all the edits as typed, untrimmed; the document does all the parsing and
// checking.
FW_ENTRY CFwUpdateView::Entry() const {
    return FW_ENTRY{.files = file_->text().toStdString(),
                    .key = key_->text().toStdString(),
                    .version = version_->text().toStdString(),
                    .makeTen = makeTen_->isChecked(),
                    .count = createNum_->text().toStdString()};
}

// ---- log ------------------------------------------------------------------------------------------------

void CFwUpdateView::OnLogLine(const std::string& shown) {
    {
        // The lock is needed because lines can come from a worker thread while the GUI thread
        // swaps the list out.
        std::lock_guard lock(linesMutex_);
        pendingLines_.append(Qs(shown));
    }
    // The worker's lines wait for the timer: thousands of records must not flood the event queue.
    if (QThread::currentThread() == thread()) FlushLines();
}

// Swapping under the lock keeps the critical section short. The list is filled outside it, so a
// worker can go on appending meanwhile.
void CFwUpdateView::FlushLines() {
    QStringList lines;
    {
        std::lock_guard lock(linesMutex_);
        lines.swap(pendingLines_);
    }
    // With nothing new, the user's current row and scroll position are left alone.
    if (lines.isEmpty()) return;
    list_->addItems(lines);
    // Selects and shows the newest line after each batch.
    list_->setCurrentRow(list_->count() - 1);
    list_->scrollToBottom();
}

void CFwUpdateView::OnBtnClear() { list_->clear(); }

// ---- buttons --------------------------------------------------------------------------------------------

void CFwUpdateView::OnBtnBrowse() {
    // The dialog starts in the package folder with *.mot as the file name.
    const std::string chosen =
        platform::CurrentUi().GetOpenFileName("Open", platform::JoinPath(doc_->Folder(), "*.mot"),
                                              {{"All File(*.*)", {"*.*"}},
                                               {"binary File(*.bin)", {"*.bin"}},
                                               {"mot File(*.mot), fix File(*.fix)", {"*.mot", "*.fix"}}});
    std::string box;
    // When TakeBrowsed refuses the path, the file box keeps its old text.
    if (doc_->TakeBrowsed(chosen, box)) file_->setText(Qs(box));
}

// These two calls finish inside the document call, so they need neither the timer nor a button
// refresh.
void CFwUpdateView::OnBtnAddSum() { doc_->OnBtnAddSum(Entry()); }
void CFwUpdateView::OnBtnVerification() { doc_->OnBtnVerification(Entry()); }

void CFwUpdateView::OnBtnMakeRelease() {
    // A true result means a worker was started. UpdateButtons runs either way so the buttons
    // follow Busy.
    if (doc_->OnBtnMakeRelease(Entry())) timer_->start();
    UpdateButtons();
}

void CFwUpdateView::OnBtnMake10000Files() {
    if (doc_->OnBtnMake10000Files(Entry())) timer_->start();
    UpdateButtons();
}

// The manual commands run synchronously; their results are not shown here.
void CFwUpdateView::OnBtnReady() { doc_->OnBtnReady(); }
void CFwUpdateView::OnBtnEndOfUpdate() { doc_->OnBtnEndOfUpdate(); }

void CFwUpdateView::OnBtnUpdateFw() {
    if (doc_->OnBtnUpdateFw(Entry())) timer_->start();
    UpdateButtons();
}

void CFwUpdateView::OnTimer() {
    // Poll runs first so a finished worker is ended and the next one started. The flush then shows
    // that file's lines in the same tick.
    const bool files = doc_->Poll();
    const bool sending = doc_->PollSend();
    FlushLines();
    const FILES_RUN& run = doc_->Run();
    // Only a many-files run drives the progress label; a release run leaves it as it was.
    if (run.kind == FILES_RUN::Kind::Many) {
        progress_->setText(Qs(run.label));
        progress_->setVisible(run.labelShown);
    }
    // The timer stops only when neither the file run nor the send goes on.
    if (!files && !sending) timer_->stop();
    UpdateButtons();
}

void CFwUpdateView::UpdateButtons() {
    const bool idle = !doc_->Busy();
    for (QPushButton* b : workButtons_) b->setEnabled(idle);
}

void CFwUpdateView::closeEvent(QCloseEvent* event) {
    // A send or a file run cannot be cut: the gauge or the file would be left half done.
    if (doc_->Busy()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Ctrl+V replaces the whole text rather than inserting at the cursor. Ctrl+C copies the whole text
// whatever the selection, and Ctrl+X also clears it. Read-only edits copy but ignore paste and
// clear.
bool CFwUpdateView::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != nullptr && event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        platform::Ui& ui = platform::CurrentUi();
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_V:
                if (!edit->isReadOnly()) edit->setText(Qs(platform::PastedText(511)));
                // Returning true swallows the key, so QLineEdit's own paste, copy or cut never
                // runs.
                return true;
            case Qt::Key_C:
                ui.SetClipboardText(edit->text().toStdString());
                return true;
            case Qt::Key_X:
                ui.SetClipboardText(edit->text().toStdString());
                if (!edit->isReadOnly()) edit->clear();
                return true;
            default:
                break;
        }
    }
    // Other keys and other Ctrl combinations fall through to the normal handling.
    return QWidget::eventFilter(watched, event);
}
