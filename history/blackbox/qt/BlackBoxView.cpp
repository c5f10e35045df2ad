/*
 * Builds the black-box page as a Qt widget that owns a CBlackBoxDoc and registers itself as its
 * sink, so any command that commits packets comes back through Show. The top row holds read-only
 * header edits beside the command buttons and the decrypt and encrypt checkboxes, each with two
 * code edits. Below it are the event grid, with a data column, a unit column and eight event
 * columns, and the lifetime grid, with one row per non-reserved item. Each button clears grid
 * selections and forwards to the document with the codes read from the edits. Layouts without
 * lifetime data hide the lifetime grid, the codes and the analyze group.
 */
#include "history/blackbox/qt/BlackBoxView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/widgets/GridStyle.h"
#include "platform/Ui.h"

namespace {

// Rows alternate between these two shades: even rows light, odd rows dark.
constexpr uint32_t kBandLight = 0xF0F0F0;
constexpr uint32_t kBandDark = 0xDCDCDC;

// Every grid cell is a read-only, banded, demibold item, vertically centred whatever horizontal
// alignment is passed.
QTableWidgetItem* Cell(const std::string& text, int row, Qt::Alignment align = Qt::AlignCenter) {
    QTableWidgetItem* item = gridstyle::ReadOnlyItem(Qs(text));
    item->setBackground(ColorRefToQColor(row % 2 ? kBandDark : kBandLight));
    item->setTextAlignment(align | Qt::AlignVCenter);
    QFont font = item->font();
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
    return item;
}

QLineEdit* ValueEdit(QWidget* parent, const char* name, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setMinimumWidth(width);
    return edit;
}

}  // namespace

QWidget* CreateBlackBoxView(QWidget* parent) { return new CBlackBoxView(parent); }

CBlackBoxView::CBlackBoxView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBlackBoxView"));
    setWindowTitle(QString::fromLatin1(kBlackBoxTitle));
    // The document was built before this body ran, so a layout problem is already known by the
    // next line.
    doc_.SetSink(this);
    // A definition the packets cannot hold: the version's fixed layout is shown instead.
    if (!doc_.LayoutUsable()) platform::Message(doc_.LayoutProblem() + "\nPlease Re-select the file.");
    auto* top = new QHBoxLayout;
    top->addWidget(BuildHeader());
    top->addWidget(BuildCodes());
    top->addStretch(1);
    BuildEventGrid();
    BuildLifetimeGrid();
    auto* grids = new QHBoxLayout;
    auto* eventBox = new QVBoxLayout;
    eventBox->addWidget(new QLabel(QStringLiteral("BB Packet"), this));
    eventBox->addWidget(events_);
    eventBox->addStretch(1);
    grids->addLayout(eventBox);
    auto* ltBox = new QVBoxLayout;
    auto* ltLabel = new QLabel(QStringLiteral("Lifetime data"), this);
    ltLabel->setObjectName(QStringLiteral("labelLifetime"));
    ltBox->addWidget(ltLabel);
    ltBox->addWidget(lifetime_);
    grids->addLayout(ltBox);
    grids->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(grids, 1);
    // Hidden for layouts without lifetime data, so only the event grid shows.
    if (!doc_.Layout().lifetime) {
        ltLabel->hide();
        lifetime_->hide();
    }
}

QWidget* CBlackBoxView::BuildHeader() {
    auto* box = new QWidget(this);
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    ppid_ = ValueEdit(box, "editPPID", 200);
    manufacturerData_ = ValueEdit(box, "editManufacturerData", 200);
    currentPacket_ = ValueEdit(box, "editCurrentPacket", 80);
    interval_ = ValueEdit(box, "editInterval", 80);
    check_ = ValueEdit(box, "editCheckSum", 80);
    // The array order fixes the grid rows, 0 to 4, of the label and value pairs.
    const std::pair<const char*, QLineEdit*> rows[] = {{"PPID", ppid_},
                                                       {"ManufacturerData", manufacturerData_},
                                                       {"Current Packet Number", currentPacket_},
                                                       {"BB Interval Time", interval_},
                                                       {"Check SUM", check_}};
    int r = 0;
    for (const auto& [label, edit] : rows) {
        g->addWidget(new QLabel(QString::fromLatin1(label), box), r, 0);
        g->addWidget(edit, r++, 1);
    }
    return box;
}

QWidget* CBlackBoxView::BuildCodes() {
    auto* box = new QWidget(this);
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    // The three arrays run in parallel, and buttons_ is filled in this order: the placement below
    // uses indexes 0 to 4 to mean RAM, DataFlash, Import, Export and Analyze.
    const char* names[] = {"RAM", "DataFlash", "Import", "Export", "Read and Export\n(RAM, Flash)"};
    const char* ids[] = {"buttonRAM", "buttonDataFlash", "buttonImport", "buttonExport", "buttonAnalyze"};
    using Slot = void (CBlackBoxView::*)();
    const Slot handlers[] = {&CBlackBoxView::OnBtnClickedRAM, &CBlackBoxView::OnBtnClickedDataFlash,
                             &CBlackBoxView::OnBtnClickedImport, &CBlackBoxView::OnBtnClickedExport,
                             &CBlackBoxView::OnBtnAnalyze};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(names[i]), box);
        b->setObjectName(QString::fromLatin1(ids[i]));
        connect(b, &QPushButton::clicked, this, handlers[i]);
        buttons_.push_back(b);
    }
    // RAM and DataFlash sit on row 0; Import and Export share a group across columns 0 and 1 of
    // row 1; the analyze group takes column 2 over both rows.
    g->addWidget(buttons_[0], 0, 0);
    g->addWidget(buttons_[1], 0, 1);
    auto* exportBox = new QGroupBox(QStringLiteral("Export"), box);
    auto* eg = new QHBoxLayout(exportBox);
    eg->addWidget(buttons_[2]);
    eg->addWidget(buttons_[3]);
    g->addWidget(exportBox, 1, 0, 1, 2);
    auto* analyze = new QGroupBox(QStringLiteral("for Analyze"), box);
    analyze->setObjectName(QStringLiteral("groupAnalyze"));
    (new QHBoxLayout(analyze))->addWidget(buttons_[4]);
    g->addWidget(analyze, 0, 2, 2, 1);
    decrypt_ = new QCheckBox(QStringLiteral("Decrypt"), box);
    decrypt_->setObjectName(QStringLiteral("checkDecrypt"));
    encrypt_ = new QCheckBox(QStringLiteral("Encrypt"), box);
    encrypt_->setObjectName(QStringLiteral("checkEncrypt"));
    const char* codeIds[] = {"editDecrypt1", "editDecrypt2", "editEncrypt1", "editEncrypt2"};
    for (int i = 0; i < 4; ++i) {
        codes_[i] = new QLineEdit(box);
        codes_[i]->setObjectName(QString::fromLatin1(codeIds[i]));
        // Decrypt codes allow nine characters, the number Code parses; encrypt codes allow eight.
        codes_[i]->setMaxLength(i < 2 ? 9 : 8);
        codes_[i]->setFixedWidth(50);
        // Lets eventFilter handle the clipboard keys for these edits.
        codes_[i]->installEventFilter(this);
        codeLabels_[i] = new QLabel(QString::number(i % 2 + 1), box);
    }
    // Half 0 puts Decrypt on row 2 with edits 0 and 1; half 1 puts Encrypt on row 3 with edits 2
    // and 3.
    for (int half = 0; half < 2; ++half) {
        const int row = 2 + half;
        g->addWidget(half ? encrypt_ : decrypt_, row, 0);
        g->addWidget(codeLabels_[2 * half], row, 1, Qt::AlignRight);
        g->addWidget(codes_[2 * half], row, 2);
        g->addWidget(codeLabels_[2 * half + 1], row, 3);
        g->addWidget(codes_[2 * half + 1], row, 4);
    }
    connect(decrypt_, &QCheckBox::toggled, this, &CBlackBoxView::OnBtnDecrypt);
    connect(encrypt_, &QCheckBox::toggled, this, &CBlackBoxView::OnBtnEncrypt);
    const bool lifetime = doc_.Layout().lifetime;
    decrypt_->setChecked(lifetime);
    encrypt_->setChecked(lifetime);
    // Called directly because toggled fires only on a change, and the checkboxes start unchecked,
    // so a layout without lifetime data would never run the handlers.
    OnBtnDecrypt();
    OnBtnEncrypt();
    for (QWidget* w : std::initializer_list<QWidget*>{decrypt_, encrypt_, analyze}) w->setVisible(lifetime);
    for (int i = 0; i < 4; ++i) {
        codes_[i]->setVisible(lifetime);
        codeLabels_[i]->setVisible(lifetime);
    }
    return box;
}

void CBlackBoxView::BuildEventGrid() {
    const bool e400 = doc_.Layout().event400;
    const auto names = bb::EventRowNames(e400), units = bb::EventRowUnits(e400);
    // Ten columns: the data name, the unit and events 1 to 8 at columns 2 to 9.
    events_ = new QTableWidget(int(names.size()), 10, this);
    events_->setObjectName(QStringLiteral("gridEvents"));
    QStringList header = {QStringLiteral("Data"), QStringLiteral("Unit")};
    for (int e = 1; e <= 8; ++e) header << QString::number(e);
    gridstyle::StyleGrid(events_, header, {110, 50, 102, 102, 102, 102, 102, 102, 102, 102}, 20);
    for (int r = 0; r < int(names.size()); ++r) {
        events_->setItem(r, 0, Cell(names[size_t(r)], r, Qt::AlignLeft));
        events_->setItem(r, 1, Cell(units[size_t(r)], r));
        // Empty items are created up front so that Show can set text on every cell without
        // checking for null.
        for (int c = 2; c < 10; ++c) events_->setItem(r, c, Cell("", r));
    }
    events_->setRowHeight(0, 34);
    gridstyle::FitColumnsToText(events_, {0, 1});
    gridstyle::FitGridToContent(events_);
    // At 1280 pixels the last events scroll inside the grid and the lifetime grid stays in sight.
    gridstyle::LetGridNarrow(events_);
}

void CBlackBoxView::BuildLifetimeGrid() {
    // A row is inserted only for non-reserved items, in layout order, matching Screen's
    // lifetimeValues.
    lifetime_ = new QTableWidget(0, 3, this);
    lifetime_->setObjectName(QStringLiteral("gridLifetime"));
    gridstyle::StyleGrid(lifetime_, {QStringLiteral("Data"), QStringLiteral("Value"), QStringLiteral("Unit")},
                         {doc_.Layout().byDefinition ? 200 : 220, 75, 65}, 20);
    int r = 0;
    for (const bb::LtItem& item : doc_.Layout().items) {
        if (item.reserved) continue;
        lifetime_->insertRow(r);
        lifetime_->setItem(r, 0, Cell(item.name, r, Qt::AlignLeft));
        lifetime_->setItem(r, 1, Cell("", r));
        lifetime_->setItem(r, 2, Cell(item.unit, r));
        ++r;
    }
    gridstyle::FitColumnsToText(lifetime_, {0});
    gridstyle::FitGridWidth(lifetime_);
    lifetime_->setMinimumHeight(360);
}

void CBlackBoxView::Show(const BbScreen& s) {
    ppid_->setText(Qs(s.ppid));
    manufacturerData_->setText(Qs(s.manufacturerData));
    currentPacket_->setText(Qs(s.currentPacket));
    interval_->setText(Qs(s.interval));
    check_->setText(Qs(s.check));
    // Event e goes to column e + 2; rows beyond the grid's row count are ignored.
    for (size_t e = 0; e < s.events.size(); ++e)
        for (size_t r = 0; r < s.events[e].size() && int(r) < events_->rowCount(); ++r)
            events_->item(int(r), int(e) + 2)->setText(Qs(s.events[e][r]));
    // The fault names take two lines: the longer one sets the width.
    for (int c = 2; c < events_->columnCount(); ++c) {
        // A column only ever widens: it starts from its current width and takes the widest line
        // plus 16 pixels, so a 90-pixel line gives at least 106.
        int width = events_->columnWidth(c);
        for (int r = 0; r < events_->rowCount(); ++r)
            for (const QString& line : events_->item(r, c)->text().split(QLatin1Char('\n')))
                width =
                    std::max(width, QFontMetrics(events_->item(r, c)->font()).horizontalAdvance(line) + 16);
        events_->setColumnWidth(c, width);
    }
    gridstyle::FitGridToContent(events_);
    // Wider event columns scroll inside the grid as well: the lifetime grid beside it stays in sight.
    gridstyle::LetGridNarrow(events_);
    // Values are bounded by the row count, so extra values are dropped.
    for (size_t r = 0; r < s.lifetimeValues.size() && int(r) < lifetime_->rowCount(); ++r)
        lifetime_->item(int(r), 1)->setText(Qs(s.lifetimeValues[r]));
    gridstyle::FitColumnsToText(lifetime_, {1});
    gridstyle::FitGridWidth(lifetime_);
}

// Decrypt takes the first pair of edits and its checkbox; encrypt takes the second pair.
BbCodes CBlackBoxView::Codes(bool decrypt) const {
    const int first = decrypt ? 0 : 2;
    return {.enabled = (decrypt ? decrypt_ : encrypt_)->isChecked(),
            .code1 = codes_[first]->text().toStdString(),
            .code2 = codes_[first + 1]->text().toStdString()};
}

void CBlackBoxView::RemoveGridFocus() {
    events_->clearSelection();
    lifetime_->clearSelection();
}

void CBlackBoxView::OnBtnClickedRAM() {
    RemoveGridFocus();
    doc_.Read(DUMP_RAM, Codes(true));
}

void CBlackBoxView::OnBtnClickedDataFlash() {
    RemoveGridFocus();
    doc_.Read(DUMP_DATA_FLASH, Codes(true));
}

// Used around Analyze: all five buttons and both checkboxes are disabled, but the code edits stay
// editable.
void CBlackBoxView::EnableButtons(bool enabled) {
    for (QPushButton* b : buttons_) b->setEnabled(enabled);
    decrypt_->setEnabled(enabled);
    encrypt_->setEnabled(enabled);
}

void CBlackBoxView::OnBtnAnalyze() {
    EnableButtons(false);
    // Analyze runs synchronously, and the controls come back whatever it returns.
    doc_.Analyze();
    EnableButtons(true);
}

void CBlackBoxView::OnBtnClickedImport() {
    RemoveGridFocus();
    doc_.Import(Codes(true));
}

void CBlackBoxView::OnBtnClickedExport() {
    RemoveGridFocus();
    doc_.Export(Codes(false));
}

void CBlackBoxView::OnBtnDecrypt() {
    for (int i = 0; i < 2; ++i) {
        codes_[i]->setEnabled(decrypt_->isChecked());
        codeLabels_[i]->setEnabled(decrypt_->isChecked());
    }
}

void CBlackBoxView::OnBtnEncrypt() {
    for (int i = 2; i < 4; ++i) {
        codes_[i]->setEnabled(encrypt_->isChecked());
        codeLabels_[i]->setEnabled(encrypt_->isChecked());
    }
}

// Ctrl+C, Ctrl+V and Ctrl+X through the tool's clipboard, only on the code edit that has the focus.
bool CBlackBoxView::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The filter is installed only on the code edits, and acts only on a key press in the edit
    // that has the focus.
    if (edit && event->type() == QEvent::KeyPress && edit->hasFocus()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            platform::Ui& ui = platform::CurrentUi();
            switch (key->key()) {
                case Qt::Key_C:
                    ui.SetClipboardText(edit->text().toStdString());
                    // Returning true consumes the key, so the edit's own clipboard handling does
                    // not also run.
                    return true;
                case Qt::Key_V:
                    // At most 511 characters are pasted, then cut to the edit's limit: nine for a
                    // decrypt code, eight for an encrypt code.
                    edit->setText(Qs(platform::PastedText(511)).left(edit->maxLength()));
                    return true;
                case Qt::Key_X:
                    ui.SetClipboardText(edit->text().toStdString());
                    edit->clear();
                    return true;
                default:
                    break;
            }
        }
    }
    // Every other event goes to the default handling.
    return QWidget::eventFilter(watched, event);
}
