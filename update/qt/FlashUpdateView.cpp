/*
 * Builds the form for the update by target area, the checksum calculator and the file encryption,
 * and keeps it in step with a CFlashUpdateEngine it owns. Input flows one way into the engine:
 * each action button first copies the control texts and the PEC box into the engine with Pull,
 * then calls the engine's handler. Results come back through the sink calls Changed and
 * ProgressOpened, which the engine makes on this view. Changed refreshes the outputs, disables
 * every action while the engine is busy and runs a 100 ms timer that ticks the engine. The view
 * will not close while busy, and its destructor lets a started run finish.
 */
#include "update/qt/FlashUpdateView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "app/widgets/QtHelpers.h"
#include "definitions/XmlFile.h"
#include "platform/Ui.h"
#include "update/qt/UpdateViews.h"

namespace {

// The progress dialog: closes by itself after success, with its button after a failure.
class CUpdateProgressDlg : public QDialog {
  public:
    // Holds a reference to the engine's live progress, so reject sees the state at the moment
    // Escape or the close box is used.
    CUpdateProgressDlg(QWidget* parent, const UPDATE_PROGRESS& progress)
        : QDialog(parent), progress_(progress) {}
    void reject() override {
        // Closing is allowed once the OK button shows or the engine has closed the progress; while
        // a run is still showing progress without a button, the request is ignored.
        if (progress_.buttonShown || !progress_.open) QDialog::reject();
    }

  private:
    const UPDATE_PROGRESS& progress_;
};

}  // namespace

// doc_ is declared before engine_, so it is already built when the engine receives it; the engine
// also gets this view as its sink.
CFlashUpdateView::CFlashUpdateView(QWidget* parent) : QWidget(parent), engine_(doc_, this) {
    setObjectName("CFlashUpdateView");
    // The groups keep together at the top left; a larger window leaves its room empty below and beside.
    auto* groups = new QHBoxLayout;
    groups->addWidget(BuildUpdateGroup(), 0, Qt::AlignTop);
    groups->addWidget(BuildToolsGroup(), 0, Qt::AlignTop);
    groups->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addStretch();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { engine_.OnTimer(); });
    Changed();
}

// Lets a started run finish before the engine and the controls it reports to are destroyed.
CFlashUpdateView::~CFlashUpdateView() { engine_.RunToEnd(); }

QWidget* CFlashUpdateView::BuildUpdateGroup() {
    auto* box = new QGroupBox("Target area of Update", this);
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    int row = 0;
    // Makes a radio for every area from TARGET_ALL to TARGET_FWUP_FW in enum order, with the area
    // value as its button id. Areas the engine hides still get a hidden radio in radios_ but take
    // no grid cell, so the shown ones pack three to a row.
    for (int a = TARGET_ALL; a <= TARGET_FWUP_FW; ++a) {
        const TARGET_AREA area = TARGET_AREA(a);
        auto* radio = new QRadioButton(AreaRow(area).caption, box);
        radio->setObjectName(QString("area%1").arg(a));
        radio->setVisible(engine_.AreaShown(area));
        radio->setChecked(area == TARGET_CODE_ROM);
        group->addButton(radio, a);
        radios_[area] = radio;
        if (engine_.AreaShown(area)) grid->addWidget(radio, row / 3, row % 3), ++row;
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { engine_.checkedArea = TARGET_AREA(id); });
    // Rounds the radio count up to whole rows so the next controls start below them: 5 shown
    // radios fill rows 0 and 1, and (5 + 2) / 3 gives row 2.
    row = (row + 2) / 3;
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    auto* fileLabel = new QLabel("File (s)", box);
    fileLabel->setFont(font);
    files_ = new QLineEdit(box);
    files_->setObjectName("files");
    files_->setFont(font);
    // Room for a few file names side by side.
    files_->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(48, QLatin1Char('x'))));
    // Every button made here copies the control texts into the engine before its action, and joins
    // buttons_ so Changed disables it while the engine is busy.
    auto add = [&](const char* caption, const char* name, std::function<void()> action) {
        auto* b = new QPushButton(caption, box);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, action] {
            Pull();
            action();
        });
        buttons_.push_back(b);
        return b;
    };
    grid->addWidget(fileLabel, row, 0);
    grid->addWidget(files_, row, 1, 1, 2);
    grid->addWidget(add("Browse", "browse", [this] { OnBrowse(); }), row++, 3);
    auto* resultLabel = new QLabel("Result", box);
    resultLabel->setFont(font);
    result_ = new QLabel(box);
    result_->setObjectName("result");
    result_->setFont(font);
    grid->addWidget(resultLabel, row, 0);
    grid->addWidget(result_, row++, 1, 1, 3);
    auto* read = add("Read", "read", [this] { engine_.OnBnClickedButtonRead(); });
    auto* write = add("Write", "write", [this] { engine_.OnBnClickedButtonWrite(); });
    auto* erase =
        add("Erase\nFlexible data", "eraseFlexible", [this] { engine_.OnBnClickedButtonEraseDf(); });
    auto* escape = add("Escape from SMBus Boot", "escape", [this] { engine_.OnBnClickedButtonEspaceUp(); });
    auto* check = add("Device Check", "deviceCheck", [this] { engine_.OnBnClickedButtonCheckDevice(); });
    // Erase and Escape show only when the engine allows the flexible-data actions. Device Check is
    // always hidden, yet it keeps its grid cell and is disabled with the rest.
    erase->setVisible(engine_.FlexibleButtonsShown());
    escape->setVisible(engine_.FlexibleButtonsShown());
    check->setVisible(false);
    grid->addWidget(read, row, 0);
    grid->addWidget(write, row, 1);
    grid->addWidget(erase, row, 2);
    grid->addWidget(escape, row++, 3);
    grid->addWidget(check, row, 0);
    pec_ = new QCheckBox("Flash Read/Write with PEC", box);
    pec_->setObjectName("pec");
    grid->addWidget(pec_, row, 1, 1, 3);
    return box;
}

QWidget* CFlashUpdateView::BuildToolsGroup() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    auto* sum = new QGroupBox("Calculation of Checksum", column);
    sum->setObjectName("checksumGroup");
    auto* sumGrid = new QGridLayout(sum);
    checksumFiles_ = new QLineEdit(sum);
    checksumFiles_->setObjectName("checksumFiles");
    auto* sumBrowse = new QPushButton("Browse", sum);
    sumBrowse->setObjectName("checksumBrowse");
    connect(sumBrowse, &QPushButton::clicked, this, &CFlashUpdateView::OnChecksumBrowse);
    checksumResult_ = new QLineEdit(sum);
    checksumResult_->setObjectName("checksumResult");
    checksumResult_->setReadOnly(true);
    checksumResult_->setAlignment(Qt::AlignCenter);
    sumGrid->addWidget(checksumFiles_, 0, 0);
    sumGrid->addWidget(sumBrowse, 0, 1);
    sumGrid->addWidget(new QLabel("Result", sum), 1, 0);
    sumGrid->addWidget(checksumResult_, 2, 0, 1, 2);
    sum->setVisible(XmlFile.userCsvFlag != 1);
    buttons_.push_back(sumBrowse);

    auto* enc = new QGroupBox("File Encryption", column);
    auto* encGrid = new QGridLayout(enc);
    encryptFiles_ = new QLineEdit(enc);
    encryptFiles_->setObjectName("encryptFiles");
    auto* encBrowse = new QPushButton("Browse", enc);
    encBrowse->setObjectName("encryptBrowse");
    connect(encBrowse, &QPushButton::clicked, this, &CFlashUpdateView::OnEncryptBrowse);
    auto* encrypt = new QPushButton("Encrypt", enc);
    encrypt->setObjectName("encrypt");
    // This button is not made with the update group's add helper, so it pulls the texts itself.
    connect(encrypt, &QPushButton::clicked, this, [this] {
        Pull();
        engine_.OnBnClickedButtonExecEncrypt();
    });
    encGrid->addWidget(encryptFiles_, 0, 0);
    encGrid->addWidget(encBrowse, 0, 1);
    encGrid->addWidget(encrypt, 1, 1);
    buttons_.push_back(encBrowse);
    buttons_.push_back(encrypt);
    layout->addWidget(sum);
    layout->addWidget(enc);
    layout->addStretch();
    return column;
}

// Copies the inputs the engine reads. checksumFiles_ is not among them, as it only shows what the
// engine holds.
void CFlashUpdateView::Pull() {
    engine_.fileText = Ss(files_->text());
    engine_.encryptFiles = Ss(encryptFiles_->text());
    engine_.pecChecked = pec_->isChecked();
}

// Pulls first so the engine's browse starts from the typed names, then writes the engine's
// fileText back, since Changed never sets files_.
void CFlashUpdateView::OnBrowse() {
    Pull();
    engine_.OnBnClickedButtonBrowse();
    files_->setText(Qs(engine_.fileText));
}

// No pull is needed: the chosen names and the sum reach checksumFiles_ and checksumResult_ when
// the engine reports through Changed.
void CFlashUpdateView::OnChecksumBrowse() { engine_.OnBnClickedButtonChecksumBrowse(); }

void CFlashUpdateView::OnEncryptBrowse() {
    Pull();
    engine_.OnBnClickedButtonEncFileBrowse();
    encryptFiles_->setText(Qs(engine_.encryptFiles));
}

// Builds the modal dialog on its first opening and reuses it afterwards. Each opening hides OK,
// which Changed shows again once the engine sets buttonShown.
void CFlashUpdateView::ProgressOpened() {
    if (progress_ == nullptr) {
        progress_ = new CUpdateProgressDlg(this, engine_.progress);
        progress_->setObjectName("progress");
        progress_->setWindowTitle("Progress");
        progress_->setModal(true);
        progressText_ = new QLabel(progress_);
        progressText_->setMinimumWidth(320);
        progressBar_ = new QProgressBar(progress_);
        progressBar_->setRange(0, 100);
        progressOk_ = new QPushButton("OK", progress_);
        progressOk_->setObjectName("progressOk");
        auto* layout = new QVBoxLayout(progress_);
        layout->addWidget(progressText_);
        layout->addWidget(progressBar_);
        layout->addWidget(progressOk_);
        // OK tells the engine first, then clears buttonShown so a later Changed does not show the
        // button again.
        connect(progressOk_, &QPushButton::clicked, this, [this] {
            engine_.CloseProgress();
            progress_->hide();
            engine_.progress.buttonShown = false;
        });
    }
    progressOk_->hide();
    progress_->show();
}

void CFlashUpdateView::Changed() {
    if (result_ == nullptr) return;
    result_->setText(Qs(engine_.result));
    checksumFiles_->setText(Qs(engine_.checksumFiles));
    checksumResult_->setText(Qs(engine_.checksumResult));
    pec_->setChecked(engine_.pecChecked);
    const bool busy = engine_.Busy();
    for (QPushButton* b : buttons_) b->setEnabled(!busy);
    pec_->setEnabled(!busy);
    // While busy, a 100 ms timer ticks engine_.OnTimer; it is started once and stopped as soon as
    // the engine reports idle.
    if (busy && !timer_->isActive()) timer_->start(100);
    if (!busy) timer_->stop();
    if (progress_ != nullptr) {
        const UPDATE_PROGRESS& p = engine_.progress;
        progressText_->setText(Qs(p.text));
        progressBar_->setValue(p.pos);
        progressOk_->setVisible(p.buttonShown);
        // The dialog hides itself only when the engine closed the progress without asking for the
        // button: after a success it vanishes, and after a failure it waits for OK.
        if (!p.open && !p.buttonShown) progress_->hide();
    }
}

void CFlashUpdateView::closeEvent(QCloseEvent* event) {
    if (engine_.Busy()) return event->ignore();  // programming must not be cut by closing the window
    QWidget::closeEvent(event);
}

QWidget* CreateFlashUpdateView(QWidget* parent) { return new CFlashUpdateView(parent); }
