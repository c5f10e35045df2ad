/*
 * Builds the SMBus command window and keeps its widgets and the engine's controls structure in
 * step. Every user action goes through Act, which copies the widgets into the controls with
 * Collect, calls one engine handler and then writes the controls back with Show. Edits in the
 * block boxes take the same path through BlockEdited. The engine calls back through the sink
 * methods at the end of the file to switch the operation buttons, flash a result line, show the
 * PEC and start the 100 ms polling timer. The syncing_ flag marks the time Show is writing, so the
 * text-change signals that Show itself fires are not taken for user edits.
 */
#include "monitor/qt/SmbusCom2View.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/GridStyle.h"
#include "app/widgets/QtHelpers.h"

namespace {

// Gives the button an object name, which is what the tests use to find it with findChild.
QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// maxLength caps what the user can type: 2 characters for a command and 9 for data or the
// interval. The default keeps Qt's own limit.
QLineEdit* Edit(const char* name, QWidget* parent, int maxLength = 32767) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setMaxLength(maxLength);
    return e;
}

// A block edit that breaks its lines every chars characters (a fixed-pitch font makes the break exact).
QPlainTextEdit* BlockEdit(const char* name, int chars, QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    e->setFont(fixed);
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    e->setWordWrapMode(QTextOption::WrapAnywhere);
    // The width is measured on a run of chars zeros, 8 for the text boxes and 24 for the hex
    // boxes. Bytes are shown as two digits and a space (the tests see "41 62 " for "Ab"), so both
    // boxes break after the same 8 bytes.
    const int width = QFontMetrics(fixed).horizontalAdvance(QString(chars, QChar('0')));
    // The frame on both sides, the document margin on both sides and 20 more pixels are added, so
    // that chars characters fit before the wrap.
    e->setFixedWidth(width + 2 * e->frameWidth() + int(e->document()->documentMargin() * 2) + 20);
    // Five text lines high, plus 12 pixels.
    e->setFixedHeight(QFontMetrics(fixed).lineSpacing() * 5 + 12);
    return e;
}

}  // namespace

// The engine is constructed with this view. The single operations go on the left and the
// continuous-execution table on the right, both pinned to the top, and a stretch takes any spare
// width.
CSmbusCom2View::CSmbusCom2View(QWidget* parent) : QWidget(parent), engine_(this) {
    setObjectName(QStringLiteral("CSmbusCom2View"));
    setWindowTitle(QStringLiteral("SMBus Command"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(BuildSingle(), 0, Qt::AlignTop);
    layout->addWidget(BuildTable(), 0, Qt::AlignTop);
    layout->addStretch(1);
    // While the engine waits, this timer calls OnTimer every 100 ms and stops itself as soon as
    // Waiting turns false. StartWaiting is what starts it.
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(100);
    connect(waitTimer_, &QTimer::timeout, this, [this] {
        engine_.OnTimer();
        if (!engine_.Waiting()) waitTimer_->stop();
    });
    // One-shot timer that hides the result line. ShowMsg restarts it, so each new message gets the
    // full kConsoleMsgMs from its own arrival.
    msgTimer_ = new QTimer(this);
    msgTimer_->setSingleShot(true);
    connect(msgTimer_, &QTimer::timeout, this, [this] { msg_->hide(); });
    // Loads the engine's starting controls into the widgets, so it has to come after BuildSingle
    // and BuildTable.
    Show();
}

// Clears the engine's sink before the view's members are torn down.
CSmbusCom2View::~CSmbusCom2View() { engine_.SetSink(nullptr); }

QWidget* CSmbusCom2View::BuildSingle() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    address_ = new QComboBox(box);
    address_->setObjectName(QStringLiteral("comboAddress"));
    address_->addItems({QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16")});
    // Index 2 selects "16" as the starting address.
    address_->setCurrentIndex(2);
    pec_ = new QCheckBox(QStringLiteral("PEC"), box);
    pec_->setObjectName(QStringLiteral("checkPec"));
    // Read-only box that PecDisplay writes into.
    pecEdit_ = Edit("editPec", box);
    pecEdit_->setReadOnly(true);
    pecEdit_->setFixedWidth(40);
    grid->addWidget(new QLabel(QStringLiteral("Device Address"), box), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(pec_, 0, 2);
    grid->addWidget(pecEdit_, 0, 3);

    // Each Dec/Hex pair gets its own parent widget, so the two pairs are separate exclusive
    // groups. Hex starts checked until Show applies the engine's rwDec and wwDec.
    auto radios = [box](QRadioButton*& dec, QRadioButton*& hex, const char* decName, const char* hexName) {
        auto* group = new QWidget(box);
        auto* h = new QHBoxLayout(group);
        h->setContentsMargins(0, 0, 0, 0);
        dec = new QRadioButton(QStringLiteral("Dec"), group);
        dec->setObjectName(QString::fromUtf8(decName));
        hex = new QRadioButton(QStringLiteral("Hex"), group);
        hex->setObjectName(QString::fromUtf8(hexName));
        hex->setChecked(true);
        h->addWidget(dec);
        h->addWidget(hex);
        return group;
    };
    auto* rw = Button("Read", "buttonReadWord", box);
    auto* ww = Button("Write", "buttonWriteWord", box);
    auto* rb = Button("Read", "buttonReadBlock", box);
    auto* wb = Button("Write", "buttonWriteBlock", box);
    rwCmd_ = Edit("editRwCmd", box, 2);
    rwData_ = Edit("editRwData", box, 9);
    wwCmd_ = Edit("editWwCmd", box, 2);
    wwData_ = Edit("editWwData", box, 9);
    rbCmd_ = Edit("editRbCmd", box, 2);
    wbCmd_ = Edit("editWbCmd", box, 2);
    rbString_ = BlockEdit("editRbString", 8, box);
    rbHex_ = BlockEdit("editRbHex", 24, box);
    wbString_ = BlockEdit("editWbString", 8, box);
    wbHex_ = BlockEdit("editWbHex", 24, box);
    // Row 0 holds the address and PEC. Each header below spans four columns and advances row
    // through the reference capture, as do the operation rows.
    int row = 1;
    auto header = [&](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), box);
        l->setStyleSheet(QStringLiteral("font-weight: bold"));
        grid->addWidget(l, row++, 0, 1, 4);
    };
    header("Read Word");
    grid->addWidget(new QLabel(QStringLiteral("cmd"), box), row, 0);
    grid->addWidget(rwCmd_, row, 1);
    grid->addWidget(rw, row, 2);
    grid->addWidget(rwData_, row, 3);
    grid->addWidget(radios(rwDec_, rwHex_, "radioRwDec", "radioRwHex"), row++, 4);
    header("Write Word");
    grid->addWidget(new QLabel(QStringLiteral("cmd"), box), row, 0);
    grid->addWidget(wwCmd_, row, 1);
    grid->addWidget(ww, row, 2);
    grid->addWidget(wwData_, row, 3);
    grid->addWidget(radios(wwDec_, wwHex_, "radioWwDec", "radioWwHex"), row++, 4);
    header("Read Block");
    grid->addWidget(new QLabel(QStringLiteral("cmd"), box), row, 0);
    grid->addWidget(rbCmd_, row, 1);
    grid->addWidget(rb, row, 2);
    grid->addWidget(rbString_, row, 3);
    grid->addWidget(rbHex_, row++, 4);
    header("Write Block");
    grid->addWidget(new QLabel(QStringLiteral("cmd"), box), row, 0);
    grid->addWidget(wbCmd_, row, 1);
    grid->addWidget(wb, row, 2);
    grid->addWidget(wbString_, row, 3);
    grid->addWidget(wbHex_, row++, 4);
    msg_ = new QLabel(QStringLiteral("msg"), box);
    msg_->setObjectName(QStringLiteral("labelMsg"));
    msg_->setStyleSheet(QStringLiteral("font-weight: 600"));
    // Its row stays when it is hidden, so the log controls below do not jump as a result comes and goes.
    QSizePolicy keep = msg_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    msg_->setSizePolicy(keep);
    msg_->hide();
    // The result line spans all five columns under the operations.
    grid->addWidget(msg_, row++, 0, 1, 5);
    logSingle_ = new QCheckBox(QStringLiteral("Output log file"), box);
    logSingle_->setObjectName(QStringLiteral("checkLogSingle"));
    auto* resetSingle = Button("Reset log file", "buttonResetLogSingle", box);
    grid->addWidget(logSingle_, row, 0, 1, 2);
    grid->addWidget(resetSingle, row++, 2, 1, 2);
    // A stretch on the row after the last one keeps the rows above packed at the top.
    grid->setRowStretch(row, 1);

    // These are the four operation buttons. BuildTable appends its own four, and the eight
    // together are the set that ButtonsEnabled switches.
    operations_ = {rw, ww, rb, wb};
    // Each operation runs through Act, so the engine sees the current texts and its results come
    // back to the widgets.
    connect(rw, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedReadWord); });
    connect(ww, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedWriteWord); });
    connect(rb, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedReadBlock); });
    connect(wb, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedWriteBlock); });
    // Resetting the log file bypasses Act: nothing is collected before it and nothing is shown
    // after it.
    connect(resetSingle, &QPushButton::clicked, this, [this] { engine_.OnClickedResetLogSingle(); });
    // The radix radios also go through Act. The data text is collected first so the engine can
    // rewrite it in the new radix, as 0bb8 becomes 3000 in the tests.
    connect(rwDec_, &QRadioButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedRwDec); });
    connect(rwHex_, &QRadioButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedRwHex); });
    connect(wwDec_, &QRadioButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedWwDec); });
    connect(wwHex_, &QRadioButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedWwHex); });
    // The flags tell BlockEdited whether the box holds hex and whether it belongs to Write Block.
    connect(rbString_, &QPlainTextEdit::textChanged, this, [this] { BlockEdited(rbString_, false, false); });
    connect(rbHex_, &QPlainTextEdit::textChanged, this, [this] { BlockEdited(rbHex_, true, false); });
    connect(wbString_, &QPlainTextEdit::textChanged, this, [this] { BlockEdited(wbString_, false, true); });
    connect(wbHex_, &QPlainTextEdit::textChanged, this, [this] { BlockEdited(wbHex_, true, true); });
    return box;
}

QWidget* CSmbusCom2View::BuildTable() {
    auto* box = new QGroupBox(QStringLiteral("Continuous execution"), this);
    auto* v = new QVBoxLayout(box);
    // CreateGrid sets grid_, so it must run before the grid is added to the layout.
    CreateGrid();
    v->addWidget(grid_);
    auto* line = new QHBoxLayout;
    interval_ = Edit("editInterval", box, 9);
    interval_->setFixedWidth(70);
    auto* exec = Button("Exec", "buttonExec", box);
    auto* load = Button("Load data", "buttonLoad", box);
    auto* save = Button("Save data", "buttonSave", box);
    auto* reset = Button("All reset", "buttonAllReset", box);
    line->addWidget(new QLabel(QStringLiteral("Interval"), box));
    line->addWidget(interval_);
    line->addWidget(new QLabel(QStringLiteral("ms"), box));
    for (QPushButton* b : {exec, load, save, reset}) line->addWidget(b);
    line->addStretch(1);
    v->addLayout(line);
    auto* logLine = new QHBoxLayout;
    logConti_ = new QCheckBox(QStringLiteral("Output log file"), box);
    logConti_->setObjectName(QStringLiteral("checkLogConti"));
    auto* resetConti = Button("Reset log file", "buttonResetLogConti", box);
    logLine->addWidget(logConti_);
    logLine->addWidget(resetConti);
    logLine->addStretch(1);
    v->addLayout(logLine);
    // Appends to the four buttons BuildSingle stored, so BuildSingle has to run first, as it does
    // in the constructor.
    operations_.insert(operations_.end(), {exec, load, save, reset});
    connect(exec, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedExec); });
    connect(load, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedLoad); });
    connect(save, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedSave); });
    connect(reset, &QPushButton::clicked, this, [this] { Act(&CSmbusCom2Engine::OnClickedAllReset); });
    connect(resetConti, &QPushButton::clicked, this, [this] { engine_.OnClickedResetLogConti(); });
    return box;
}

void CSmbusCom2View::CreateGrid() {
    // One table row per engine row, in six columns: tick, command, protocol, data, radix and
    // result.
    grid_ = new QTableWidget(engine_.RowCount(), 6, this);
    grid_->setObjectName(QStringLiteral("gridConti"));
    gridstyle::StyleGrid(grid_, {"", "CMD", "Protocol", "Data", "Radix", "Result"},
                         {25, 40, 100, 170, 100, 80}, 19);
    // The grid is filled before the columns are widened, so the fitting sees the texts.
    Fill_Grid_Conti_Form();
    gridstyle::FitColumnsToText(grid_, {1, 2, 4, 5});
    // Up to 15 rows the grid is fitted to its content. Beyond that only its width is fitted.
    if (engine_.RowCount() <= 15)
        gridstyle::FitGridToContent(grid_);
    else
        gridstyle::FitGridWidth(grid_);
}

void CSmbusCom2View::Fill_Grid_Conti_Form() {
    for (int r = 0; r < engine_.RowCount(); ++r) {
        // Rows alternate white and light grey, starting with white at row 0.
        const QColor back = r % 2 == 0 ? QColor(255, 255, 255) : QColor(240, 240, 240);
        auto* check = new QTableWidgetItem;
        // The tick cell is checkable but neither editable nor selectable.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        grid_->setItem(r, 0, check);
        grid_->setItem(r, 1, new QTableWidgetItem);
        grid_->setItem(r, 3, new QTableWidgetItem);
        grid_->setItem(r, 5, gridstyle::ReadOnlyItem());
        auto* protocol = new QComboBox(grid_);
        for (const char* p : kContiProtocols) protocol->addItem(QString::fromUtf8(p));
        auto* radix = new QComboBox(grid_);
        // The radix box is editable, so a radix that is not in the list can be typed.
        radix->setEditable(true);
        for (const char* x : kContiRadixes) radix->addItem(QString::fromUtf8(x));
        grid_->setCellWidget(r, 2, protocol);
        grid_->setCellWidget(r, 4, radix);
        // The vectors are pushed in row order, so protocol_[r] and radix_[r] belong to row r.
        protocol_.push_back(protocol);
        radix_.push_back(radix);
        // Columns 2 and 4 hold combo boxes rather than items, so only the item cells get the band
        // colour.
        for (int c : {0, 1, 3, 5}) grid_->item(r, c)->setBackground(back);
    }
}

// The Dec/Hex radios are not read here, because their choice reaches the engine through the radio
// handlers.
void CSmbusCom2View::Collect() {
    SMBUS_CONSOLE_CONTROLS& k = engine_.Controls();
    k.address = Ss(address_->currentText());
    // 1 means ticked and 0 means not ticked; the same holds for the log boxes below.
    k.pec = pec_->isChecked() ? 1 : 0;
    k.rwCmd = Ss(rwCmd_->text());
    k.rwData = Ss(rwData_->text());
    k.wwCmd = Ss(wwCmd_->text());
    k.wwData = Ss(wwData_->text());
    k.rbCmd = Ss(rbCmd_->text());
    k.wbCmd = Ss(wbCmd_->text());
    // The edits take at most kConsoleStringMax and kConsoleHexMax characters.
    k.rbString = Ss(rbString_->toPlainText().left(kConsoleStringMax));
    k.rbHex = Ss(rbHex_->toPlainText().left(kConsoleHexMax));
    k.wbString = Ss(wbString_->toPlainText().left(kConsoleStringMax));
    k.wbHex = Ss(wbHex_->toPlainText().left(kConsoleHexMax));
    k.logSingle = logSingle_->isChecked() ? 1 : 0;
    k.logConti = logConti_->isChecked() ? 1 : 0;
    k.interval = Ss(interval_->text());
    // k.rows must hold at least RowCount entries. Each row is read from the cells that
    // Fill_Grid_Conti_Form laid out.
    for (int r = 0; r < engine_.RowCount(); ++r) {
        CONSOLE_ROW& row = k.rows[size_t(r)];
        row.ticked = grid_->item(r, 0)->checkState() == Qt::Checked ? 1 : 0;
        row.cmd = Ss(grid_->item(r, 1)->text());
        row.protocol = Ss(protocol_[size_t(r)]->currentText());
        row.data = Ss(grid_->item(r, 3)->text());
        row.radix = Ss(radix_[size_t(r)]->currentText());
    }
}

// The address, the command edits and the log boxes are not written back and keep what the user
// set.
void CSmbusCom2View::Show() {
    // Stays raised for the whole write, so the textChanged signals from setPlainText return early
    // in BlockEdited instead of collecting half-written widgets.
    syncing_ = true;
    const SMBUS_CONSOLE_CONTROLS& k = engine_.Controls();
    pec_->setChecked(k.pec == 1);
    rwData_->setText(Qs(k.rwData));
    wwData_->setText(Qs(k.wwData));
    (k.rwDec == 1 ? rwDec_ : rwHex_)->setChecked(true);
    (k.wwDec == 1 ? wwDec_ : wwHex_)->setChecked(true);
    // A block box is replaced only when its text differs. That leaves the box being typed in, and
    // its caret, alone when the engine keeps the same text.
    for (auto [edit, text] : {std::pair{rbString_, &k.rbString}, std::pair{rbHex_, &k.rbHex},
                              std::pair{wbString_, &k.wbString}, std::pair{wbHex_, &k.wbHex}})
        if (Ss(edit->toPlainText()) != *text) edit->setPlainText(Qs(*text));
    interval_->setText(Qs(k.interval));
    for (int r = 0; r < engine_.RowCount(); ++r) {
        const CONSOLE_ROW& row = k.rows[size_t(r)];
        grid_->item(r, 0)->setCheckState(row.ticked == 1 ? Qt::Checked : Qt::Unchecked);
        grid_->item(r, 1)->setText(Qs(row.cmd));
        protocol_[size_t(r)]->setCurrentText(Qs(row.protocol));
        grid_->item(r, 3)->setText(Qs(row.data));
        radix_[size_t(r)]->setCurrentText(Qs(row.radix));
        QTableWidgetItem* result = grid_->item(r, 5);
        result->setText(Qs(row.result));
        // rfind from position 0 tests the prefix: "Failure (not sent: ...)" turns red, while
        // "Success" and "-" stay black.
        result->setForeground(row.result.rfind("Failure", 0) == 0 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    syncing_ = false;
}

// The order is fixed: Collect, then the handler, then Show. The engine works on what is on screen,
// and whatever it changes reaches the screen.
void CSmbusCom2View::Act(void (CSmbusCom2Engine::*handler)()) {
    grid_->clearSelection();
    Collect();
    (engine_.*handler)();
    Show();
}

void CSmbusCom2View::BlockEdited(QPlainTextEdit* edit, bool hex, bool write) {
    // Ignores the changes that Show itself makes.
    if (syncing_) return;
    Collect();
    // For a text box, the engine rebuilds the matching hex box from it ("Ab" gives "41 62 " in the
    // tests), and Show puts the result on screen.
    if (!hex) {
        write ? engine_.OnChangeWbStringData() : engine_.OnChangeRbStringData();
        Show();
        return;
    }
    // For a hex box, the engine takes the caret position and returns where the caret belongs once
    // it has reformatted the text.
    QTextCursor cursor = edit->textCursor();
    const int caret = write ? engine_.OnChangeWbBlockHexData(cursor.position())
                            : engine_.OnChangeRbBlockHexData(cursor.position());
    Show();
    // Replacing the text in Show moves the caret, so it is set again from the engine's answer,
    // clamped to the text length: a caret of 9 in a 6-character text lands at 6.
    cursor = edit->textCursor();
    cursor.setPosition(std::min(caret, int(edit->toPlainText().size())));
    edit->setTextCursor(cursor);
}

void CSmbusCom2View::ButtonsEnabled(bool enabled) {
    // Switches all eight operation buttons. The Reset log buttons are not in the list and stay
    // usable.
    for (QPushButton* b : operations_) b->setEnabled(enabled);
}

void CSmbusCom2View::ShowMsg(const std::string& text) {
    // The line's row is kept while it is hidden, and every call restarts the hide timer.
    msg_->setText(Qs(text));
    msg_->show();
    msgTimer_->start(kConsoleMsgMs);
}

void CSmbusCom2View::PecDisplay(const std::string& text, bool red) {
    pecEdit_->setText(Qs(text));
    // The engine chooses whether the PEC text is red or black.
    pecEdit_->setStyleSheet(red ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

// Starts the 100 ms polling. The timer stops itself once the engine is no longer waiting.
void CSmbusCom2View::StartWaiting() { waitTimer_->start(); }
