/*
 * Puts the memory editor on a Qt widget. CMemView is both a document holder and a CMemEditor; it
 * builds the control groups, the tab bar and two grid tables, then mirrors the editor's state into
 * them. Each user action reads the search box, calls an editor handler and calls Refresh. Refresh
 * copies control flags, the search list, tab texts and grid cells into the widgets with
 * refreshing_ set, so the widgets' change signals are ignored. Cell edits and the current cell
 * flow the other way into the editor's grid model, whose row 0 is the header, so rows are offset
 * by one.
 */
#include "memory/qt/MemView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/GridStyle.h"
#include "app/widgets/QtHelpers.h"
#include "memory/qt/BitDetailDlg.h"

namespace memqt {

// Commits an open in-place editor. The focused widget inside the table is taken as the editor; its
// data is written, so itemChanged updates the model cell, and then it is closed.
void CMemGridTable::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* editor = QApplication::focusWidget();
    if (editor != nullptr && isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace memqt

namespace {

// Bold for header text, demi-bold otherwise; the size is scaled and at least 6 pixels.
QFont GridFont(double height, bool bold) {
    QFont f(QString::fromStdString(theApp.fontName));
    f.setPixelSize(std::max(6, int(height * theApp.heightScale)));
    f.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    return f;
}

}  // namespace

QWidget* CreateMemView(QWidget* parent) { return new CMemView(parent); }
QWidget* CreateMemQ7VView(QWidget* parent) { return new CMemView(parent, MemVariantQ7V(), "memQ7VView"); }
QWidget* CreateMemExtView(QWidget* parent) { return new CMemView(parent, MemVariantExt(), "memExtView"); }
QWidget* CreateQ7VView(QWidget* parent) { return new CMemView(parent, MemVariantQ7VOnly(), "q7vView"); }

CMemView::CMemView(QWidget* parent, const MEM_VARIANT& variant, const char* objectName)
    : QWidget(parent), CMemDocHolder(variant), CMemEditor(*memDoc) {
    // The document is created before the widgets are built. Refresh needs both the widgets from
    // Build and the state set by OnInitialUpdate.
    setObjectName(objectName);
    memDoc->OnNewDocument();
    setWindowTitle(QString::fromStdString(memDoc->title));
    Build();
    OnInitialUpdate();
    Refresh();
}

CMemView::~CMemView() = default;

QPushButton* CMemView::AddButton(int id, const char* caption, void (CMemEditor::*handler)()) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString("button%1").arg(id));
    // Buttons with a handler run it through Run. Area buttons pass none and connect their own
    // slot. Every button is kept by id for Refresh.
    if (handler != nullptr) connect(b, &QPushButton::clicked, this, [this, handler] { Run(handler); });
    buttons_[id] = b;
    return b;
}

QCheckBox* CMemView::AddCheck(int id, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), this);
    c->setObjectName(QString("check%1").arg(id));
    connect(c, &QCheckBox::toggled, this, [this, id](bool on) {
        // The toggle is written into the control state only when the user changes it, not when
        // Refresh sets it.
        if (!refreshing_) Ctrl(id).checked = on ? 1 : 0;
    });
    checks_[id] = c;
    return c;
}

QPushButton* CMemView::Button(int id) const {
    const auto it = buttons_.find(id);
    // Returns nullptr when no button has that id.
    return it == buttons_.end() ? nullptr : it->second;
}

void CMemView::Build() {
    auto* top = new QHBoxLayout;

    const MEM_VARIANT& variant = *memDoc->variant;
    const bool single = variant.single != nullptr;  // one area: no area buttons, no compare
    auto* areaBox = new QGroupBox(variant.areaGroup, this);
    auto* areaLayout = new QVBoxLayout(areaBox);
    for (int a = 0; a < AreaCount(); ++a) {
        QPushButton* b = AddButton(Area(a).desc->buttonId, Area(a).desc->caption, nullptr);
        connect(b, &QPushButton::clicked, this, [this, a] {
            // Each area button reads the search box, switches area and refreshes.
            ReadSearchBox();
            OnAreaButton(a);
            Refresh();
        });
        areaLayout->addWidget(b);
    }
    top->addWidget(areaBox);
    areaBox->setVisible(!single);

    auto* rw = new QGroupBox("Read/Write Control", this);
    auto* rwLayout = new QGridLayout(rw);
    rwLayout->addWidget(AddButton(IDC_BTN_READ_MCU, "Read from MCU", &CMemEditor::OnBnClickedButtonReadMcu),
                        0, 0);
    rwLayout->addWidget(AddButton(IDC_BTN_WRITE_MCU, "Write to MCU", &CMemEditor::OnBnClickedButtonWriteMcu),
                        0, 1);
    rwLayout->addWidget(
        AddButton(IDC_BTN_READ_MOT, variant.importCaption, &CMemEditor::OnBnClickedButtonReadMot), 1, 0);
    rwLayout->addWidget(
        AddButton(IDC_BTN_WRITE_MOT, variant.exportCaption, &CMemEditor::OnBnClickedButtonWriteMot), 1, 1);
    if (!single)
        rwLayout->addWidget(AddCheck(IDC_CHECK_EXPORT_EMPTY, "Export including empty data."), 2, 0, 1, 2);
    top->addWidget(rw);

    auto* cmp = new QGroupBox("Compare", this);
    auto* cmpLayout = new QVBoxLayout(cmp);
    cmpLayout->addWidget(AddButton(IDC_BTN_COMPARE, "Compare", &CMemEditor::OnBnClickedButtonCompare));
    cmpLayout->addWidget(AddButton(IDC_BTN_ANOTHER, "Read from another MCU\nand Compare",
                                   &CMemEditor::OnBnClickedButtonAnother));
    cmpLayout->addWidget(AddCheck(IDC_CHECK_COMPARE_BASE, "Use 2nd data as comparison base."));
    top->addWidget(cmp);
    cmp->setVisible(!single);

    auto* searchBox = new QGroupBox("Label Search", this);
    auto* searchLayout = new QVBoxLayout(searchBox);
    search_ = new QComboBox(this);
    search_->setObjectName("search");
    search_->setEditable(true);
    // Typed text is not added to the list, so the list stays the editor's searchList. The line
    // edit's key presses pass through eventFilter for Ctrl+C/V/X.
    search_->setInsertPolicy(QComboBox::NoInsert);
    search_->setMinimumWidth(int(220 * theApp.widthScale));
    search_->lineEdit()->installEventFilter(this);
    searchLayout->addWidget(search_);
    auto* searchButtons = new QHBoxLayout;
    searchButtons->addWidget(AddButton(IDC_BTN_TOP, "TOP", &CMemEditor::OnBnClickedButtonTop));
    searchButtons->addWidget(AddButton(IDC_BTN_PREV, "PREV", &CMemEditor::OnBnClickedButtonPrev));
    searchButtons->addWidget(AddButton(IDC_BTN_NEXT, "NEXT", &CMemEditor::OnBnClickedButtonNext));
    searchButtons->addWidget(AddButton(IDC_BTN_CLR, "CLR", &CMemEditor::OnBnClickedButtonClr));
    searchLayout->addLayout(searchButtons);
    top->addWidget(searchBox);

    auto* display = new QGroupBox(variant.displayGroup, this);
    auto* displayLayout = new QGridLayout(display);
    displayLayout->addWidget(AddButton(IDC_BTN_GENRE, "Category", &CMemEditor::OnBnClickedButtonGenre), 0, 0);
    displayLayout->addWidget(AddButton(IDC_BTN_ADDRESS, "Address", &CMemEditor::OnBnClickedButtonAddress), 0,
                             1);
    radixLabel_ = new QLabel("Display radix", this);
    radix_ = new QComboBox(this);
    radix_->setObjectName("radix");
    // The item index is the radix value itself: OnSelChangeDispBase receives the index, and
    // Refresh selects the index from the stored radix. The item order must therefore match the
    // radix values.
    radix_->addItems({"Hex", "Dec"});
    const QFont radixFont = GridFont(15, false);
    radix_->setFont(radixFont);
    radixLabel_->setFont(radixFont);
    displayLayout->addWidget(radixLabel_, 1, 0);
    displayLayout->addWidget(radix_, 1, 1);
    radixLabel_->setVisible(!single);
    radix_->setVisible(!single);
    connect(radix_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index changes made by Refresh are ignored.
        if (refreshing_ || index < 0) return;
        OnSelChangeDispBase(index);
        Refresh();
    });
    top->addWidget(display);
    top->addStretch();

    tabs_ = new QTabBar(this);
    tabs_->setObjectName("tabs");
    tabs_->setExpanding(false);
    tabs_->setStyleSheet("QTabBar::tab:selected { background: rgb(51,255,255); }");
    connect(tabs_, &QTabBar::currentChanged, this, &CMemView::OnTabChanged);

    auto* gridRow = gridRow_ = new QHBoxLayout;
    for (int g = 0; g < 2; ++g) {
        auto* t = new memqt::CMemGridTable(this);
        t->setObjectName(g == GRID_LEFT ? "gridLeft" : "gridRight");
        t->verticalHeader()->setVisible(false);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // Key presses in the table reach eventFilter for the clipboard keys.
        t->installEventFilter(this);
        connect(t, &QTableWidget::itemChanged, this,
                [this, g](QTableWidgetItem* item) { OnItemChanged(g, item); });
        connect(t, &QTableWidget::currentCellChanged, this,
                [this, g](int row, int col, int, int) { OnCurrentCell(g, row, col); });
        connect(t, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& pos) { ShowContextMenu(g, pos); });
        grids_[g] = t;
        gridRow->addWidget(t);
    }
    gridRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs_);
    layout->addLayout(gridRow, 1);
}

void CMemView::Run(void (CMemEditor::*handler)()) {
    // The handler sees the current search box text, and Refresh then shows what the handler
    // changed.
    ReadSearchBox();
    (this->*handler)();
    Refresh();
}

void CMemView::ReadSearchBox() {
    // Reading the box drops any list selection, so the text is used instead.
    searchText = Ss(search_->currentText());
    searchSel = -1;
}

void CMemView::Refresh() {
    // refreshing_ stops the widget signals raised below from writing back into the editor.
    refreshing_ = true;
    for (auto& [id, button] : buttons_) {
        const MEM_CTRL& c = Ctrl(id);
        button->setEnabled(c.enabled);
        button->setVisible(c.visible);
        // An empty caption keeps the button's current text.
        if (!c.caption.empty()) button->setText(QString::fromLatin1(c.caption.c_str()));
    }
    for (auto& [id, check] : checks_) check->setChecked(Ctrl(id).checked != 0);
    radix_->setCurrentIndex(Ctrl(IDC_COMBO_DISP_BASE).checked);

    // The typed text is kept before clear() empties the box.
    const QString typed = Qs(searchText);
    search_->clear();
    for (const std::string& name : searchList) search_->addItem(Qs(name));
    if (searchSel >= 0 && searchSel < search_->count())
        search_->setCurrentIndex(searchSel);
    else
        search_->setEditText(typed);

    while (tabs_->count() > int(tabTexts.size())) tabs_->removeTab(tabs_->count() - 1);
    // Surplus tabs have been removed; existing tabs are renamed and missing ones added.
    for (size_t t = 0; t < tabTexts.size(); ++t) {
        if (int(t) < tabs_->count())
            tabs_->setTabText(int(t), Qs(tabTexts[t]));
        else
            tabs_->addTab(Qs(tabTexts[t]));
    }
    tabs_->setVisible(tabs_->count() > 0);
    tabs_->setCurrentIndex(curTab);
    // shownTab_ lets OnTabChanged ignore a change to the tab already shown.
    shownTab_ = curTab;

    RefreshGrid(GRID_LEFT);
    RefreshGrid(GRID_RIGHT);
    // ensureRow is a model row with row 0 as the header, so table row ensureRow - 1 is scrolled
    // into view once and the request is cleared.
    if (ensureGrid >= 0 && ensureRow >= 1) {
        if (QTableWidgetItem* item = grids_[ensureGrid]->item(ensureRow - 1, 0))
            grids_[ensureGrid]->scrollToItem(item);
        ensureGrid = ensureRow = -1;
    }
    if (layout() != nullptr) layout()->activate();
    refreshing_ = false;
}

void CMemView::RefreshGrid(int g) {
    // Model row 0 supplies the header labels, and model row r becomes table row r - 1.
    const MEM_GRID& m = grid[g];
    memqt::CMemGridTable* t = grids_[g];
    t->setVisible(m.visible);
    const bool address = dispMode == DISP_MODE_ADDRESS;
    t->setColumnCount(m.cols);
    t->setRowCount(m.rows > 0 ? m.rows - 1 : 0);
    QStringList header;
    for (int c = 0; c < m.cols; ++c) header << Qs(m.Cell(0, c)->text);
    t->setHorizontalHeaderLabels(header);
    t->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: rgb(100,100,100); color: white; font-weight: bold; "
        "border: 1px solid rgb(160,160,160); padding: 1px; }");
    t->horizontalHeader()->setFont(GridFont(13, true));
    t->horizontalHeader()->setFixedHeight(int(20 * theApp.heightScale * theApp.fontRatio));
    // Widths repeat every 4 columns in the address view and every 3 in the category view, so a
    // grid with more columns reuses them.
    static const int addressWidths[] = {80, 300, 120, 62};
    static const int genreWidths[] = {335, 160, 72};
    const QFont font = GridFont(12, false);
    for (int c = 0; c < m.cols; ++c)
        t->setColumnWidth(c, int((address ? addressWidths[c % 4] : genreWidths[c % 3]) * theApp.widthScale));
    // The address column holds "0x%08X" whatever the font.
    if (address)
        t->setColumnWidth(
            0, std::max(t->columnWidth(0), QFontMetrics(font).horizontalAdvance("0x0000DDDD") + 16));
    t->verticalHeader()->setDefaultSectionSize(int(18 * theApp.heightScale * theApp.fontRatio));
    // Existing items are reused and missing ones created; read-only cells lose the editable flag.
    for (int r = 1; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            const MEM_CELL& cell = *m.Cell(r, c);
            QTableWidgetItem* item = t->item(r - 1, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                t->setItem(r - 1, c, item);
            }
            item->setText(Qs(cell.text));
            item->setFlags(cell.readOnly ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setBackground(ColorRefToQColor(cell.back));
            item->setForeground(ColorRefToQColor(cell.fore));
            item->setTextAlignment(cell.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            item->setFont(font);
        }
    }
    // A category grid of at most 21 rows is shrunk to its content; the address view scrolls.
    const bool shrunk = !address && m.rows <= MEM_GENRE_LEFT_ROWS + 1;
    t->setVerticalScrollBarPolicy(shrunk ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // A scrolling table reserves the scrollbar's width, and the width is fixed to the sum of the
    // columns.
    int width = 2 * t->frameWidth() + (shrunk ? 0 : t->verticalScrollBar()->sizeHint().width());
    for (int c = 0; c < m.cols; ++c) width += t->columnWidth(c);
    t->setFixedWidth(width);
    if (shrunk) {
        // A shrunk table's height is the header plus all rows, and it is aligned to the top of the
        // row layout.
        int height = 2 * t->frameWidth() + t->horizontalHeader()->height();
        for (int r = 0; r < t->rowCount(); ++r) height += t->rowHeight(r);
        t->setFixedHeight(height);
        gridRow_->setAlignment(t, Qt::AlignTop);
    } else {
        // Otherwise the height limits are lifted and the alignment cleared, so the layout can
        // stretch the table.
        t->setMinimumHeight(0);
        t->setMaximumHeight(QWIDGETSIZE_MAX);
        gridRow_->setAlignment(t, Qt::Alignment());
    }
}

void CMemView::OnItemChanged(int g, QTableWidgetItem* item) {
    // Edits copy the item text into model cell row + 1; changes made by Refresh are ignored.
    if (refreshing_ || item == nullptr) return;
    if (MEM_CELL* cell = grid[g].Cell(item->row() + 1, item->column())) cell->text = Ss(item->text());
}

void CMemView::OnCurrentCell(int g, int row, int col) {
    if (refreshing_) return;
    // A cleared current cell keeps the last focus.
    if (row < 0 || col < 0) return;
    focusGrid = g;
    // The model row is one below the table row because of the header.
    focusRow = row + 1;
    focusCol = col;
}

void CMemView::OnTabChanged(int index) {
    if (refreshing_ || index < 0 || index == shownTab_) return;
    // A refused change is undone by Refresh, which selects curTab again.
    if (!OnSelChangingTab()) {
        Refresh();  // the tab that held the refused input stays
        return;
    }
    OnSelChangeTab(index);
    Refresh();
}

void CMemView::EndEdit() {
    for (auto* t : grids_) t->CommitEdit();
}

void CMemView::ShowContextMenu(int g, const QPoint& pos) {
    memqt::CMemGridTable* t = grids_[g];
    const QModelIndex index = t->indexAt(pos);
    // The cell under the pointer becomes the focused cell first, so MemoryDetail works on it.
    if (index.isValid()) {
        t->setCurrentCell(index.row(), index.column());
        OnCurrentCell(g, index.row(), index.column());
    }
    QMenu menu(this);
    QAction* detail = menu.addAction("Disp Bit condition");
    // MemoryDetail runs only when the menu entry is chosen.
    if (menu.exec(t->viewport()->mapToGlobal(pos)) == detail) {
        MemoryDetail();
        Refresh();
    }
}

bool CMemView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if ((key->modifiers() & Qt::ControlModifier) &&
            (k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_X)) {
            // Ctrl+C, Ctrl+V and Ctrl+X are turned into the letters ClipboardKey expects.
            const char c = k == Qt::Key_C ? 'C' : k == Qt::Key_V ? 'V' : 'X';
            // From the search box, the grid focus is removed and the box text read. From a grid,
            // an open editor is committed so the cell text is current.
            if (watched == search_->lineEdit()) {
                RemoveGridFocus();
                ReadSearchBox();
            } else {
                EndEdit();
            }
            // A key that ClipboardKey refuses, such as one on a read-only cell, goes on to normal
            // handling.
            if (ClipboardKey(c)) {
                Refresh();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The progress dialog closes by itself after a success and with its button after a failure; Escape and
// the window's close button do nothing while the worker runs (the view must not go on meanwhile).
class CMemProgressDlg : public QDialog {
  public:
    CMemProgressDlg(QWidget* parent, const MEM_PROGRESS& progress) : QDialog(parent), progress_(progress) {}
    void reject() override {
        if (progress_.buttonShown || progress_.closed) QDialog::reject();
    }

  private:
    // A reference to the view's progress state, so the dialog reads the worker's live values and
    // must not outlive them.
    const MEM_PROGRESS& progress_;
};

}  // namespace

// Shows the modal progress dialog. Every 100 ms the timer lets OnTimer advance the work, then
// copies its text and percentage into the dialog.
void CMemView::RunProgress() {
    CMemProgressDlg dialog(this, progress);
    dialog.setObjectName("progress");
    dialog.setWindowTitle("Progress");
    auto* label = new QLabel(&dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->setRange(0, 100);
    auto* ok = new QPushButton("OK", &dialog);
    ok->hide();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(ok);
    // OK marks the progress closed and ends the dialog.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        progress.closed = true;
        dialog.accept();
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        OnTimer(progress.timer);
        label->setText(QString::fromLatin1(progress.text.c_str()));
        bar->setValue(progress.pos);
        // Once the button appears, the timer stops and the user closes the dialog; a progress
        // marked closed ends the dialog at once.
        if (progress.buttonShown) {
            timer.stop();
            ok->show();
        }
        if (progress.closed) {
            timer.stop();
            dialog.accept();
        }
    });
    timer.start(100);
    dialog.exec();
    // closed is set whatever ended the dialog.
    progress.closed = true;
}

int CMemView::RunBitDetail(ST_BIT_INFO& info) {
    // Returns 1 only when Save accepted the dialog; any other close gives 0.
    CBitDetail dialog(info, this);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
