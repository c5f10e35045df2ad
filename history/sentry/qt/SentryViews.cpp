/*
 * Shows the Sentry tables in Qt grids over a CSentryDoc built for one generation. CSentryBaseView
 * holds the document and registers itself with it through SetSink. It also builds the version
 * fields and the buttons that call the document's actions. CSentry3View stacks one grid per
 * first-generation table in a scroll area. CSentryTabView shows one grid at a time and rebuilds it
 * from the selected tab's table. In both views BuildGrid lays out a table's cells and FillGrid
 * then writes the document's texts into them, so a grid must be built before it is filled.
 */
#include "history/sentry/qt/SentryViews.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/widgets/GridStyle.h"
#include "platform/Ui.h"


namespace {

constexpr uint32_t kNoValueGrey = 0xDCDCDC;

// Header cells: grey in the first generation's grids, black in the later two.
constexpr uint32_t kFirstHeader = 0x646464, kLaterHeader = 0x000000;

// Header and label cells both use this item: read-only, bold, centred, white text on the given
// background.
QTableWidgetItem* HeaderItem(const std::string& text, uint32_t background) {
    QTableWidgetItem* item = gridstyle::ReadOnlyItem(Qs(text));
    item->setBackground(ColorRefToQColor(background));
    item->setForeground(Qt::white);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Exactly as large as its cells: the grid's own header is hidden.
void FitGrid(QTableWidget* grid) {
    gridstyle::FitGridToContent(grid);
    // The height is both frame edges plus every row, with no header row to add. Fixing it makes
    // the grid exactly as tall as its rows in the scroll area or layout.
    int h = 2 * grid->frameWidth();
    for (int r = 0; r < grid->rowCount(); ++r) h += grid->rowHeight(r);
    grid->setFixedHeight(h);
}

// The grid of one table: header style for header and label cells, white data cells, grey cells without
// value. Row 0 is a row of the grid (second header rows look the same), so the grid's own header is off.
void BuildGrid(QTableWidget* grid, const sentry::Table& table, uint32_t headerBackground) {
    // clear removes every item, so rebuilding for another tab keeps none of the previous table's
    // texts.
    grid->clear();
    grid->setRowCount(table.Rows());
    grid->setColumnCount(table.Columns());
    gridstyle::StyleGrid(grid, QStringList(), table.widths, 20);
    // The column count is set again after StyleGrid, which receives an empty header list. The
    // table's own widths are then set column by column.
    grid->setColumnCount(table.Columns());
    for (int c = 0; c < table.Columns() && c < int(table.widths.size()); ++c)
        grid->setColumnWidth(c, table.widths[size_t(c)]);
    grid->horizontalHeader()->setVisible(false);
    for (int r = 0; r < table.Rows(); ++r)
        for (int c = 0; c < table.Columns(); ++c) {
            const sentry::Cell& cell = table.cells[size_t(r)][size_t(c)];
            if (cell.kind == sentry::CellKind::Header || cell.kind == sentry::CellKind::Label) {
                grid->setItem(r, c, HeaderItem(cell.text, headerBackground));
                continue;
            }
            // Data and no-value cells start empty. FillGrid later writes the values, and a
            // no-value cell receives an empty text.
            QTableWidgetItem* item = gridstyle::ReadOnlyItem();
            item->setTextAlignment(Qt::AlignCenter);
            QFont font = item->font();
            font.setWeight(QFont::DemiBold);
            item->setFont(font);
            item->setBackground(cell.kind == sentry::CellKind::NoValue ? ColorRefToQColor(kNoValueGrey)
                                                                       : QColor(Qt::white));
            grid->setItem(r, c, item);
        }
    for (int c = 0; c < table.Columns(); ++c) gridstyle::FitColumnsToText(grid, {c});
    FitGrid(grid);
}

void FillGrid(QTableWidget* grid, const std::vector<std::vector<std::string>>& texts) {
    // Sets every cell's text, header cells included. item(r, c) is dereferenced, so every cell
    // must hold an item, as BuildGrid leaves them. Cells the texts do not reach keep their earlier
    // text.
    for (int r = 0; r < grid->rowCount() && r < int(texts.size()); ++r)
        for (int c = 0; c < grid->columnCount() && c < int(texts[size_t(r)].size()); ++c)
            grid->item(r, c)->setText(Qs(texts[size_t(r)][size_t(c)]));
}

}  // namespace

CSentryBaseView::CSentryBaseView(SentryGeneration generation, QWidget* parent)
    : QWidget(parent), doc_(generation) {
    // The document is built for the generation before the title is read from it.
    setWindowTitle(QString::fromLatin1(doc_.Title()));
    doc_.SetSink(this);
}

// Creates major_ and minor_, so it must run before ShowVersions.
QWidget* CSentryBaseView::Controls() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* versions = new QGridLayout;
    major_ = new QLineEdit(box);
    major_->setObjectName(QStringLiteral("editMajor"));
    minor_ = new QLineEdit(box);
    minor_->setObjectName(QStringLiteral("editMinor"));
    for (QLineEdit* e : {major_, minor_}) {
        e->setReadOnly(true);
        e->setFixedWidth(50);
    }
    versions->addWidget(new QLabel(QStringLiteral("Analytics version major"), box), 0, 0);
    versions->addWidget(major_, 0, 1);
    versions->addWidget(new QLabel(QStringLiteral("Analytics version minor"), box), 1, 0);
    versions->addWidget(minor_, 1, 1);
    row->addLayout(versions);
    struct Button {
        const char* text;
        const char* name;
        int (CSentryDoc::*run)();
        bool data;
    };
    // Import and Export go into the Data group and the others into Control. Each button calls its
    // member of doc_ and ignores the int result.
    const Button buttons[] = {{"Read", "buttonRead", &CSentryDoc::Read, false},
                              {"Reset", "buttonReset", &CSentryDoc::Reset, false},
                              {"Enable", "buttonEnable", &CSentryDoc::Enable, false},
                              {"Disable", "buttonDisable", &CSentryDoc::Disable, false},
                              {"Import", "buttonImport", &CSentryDoc::Import, true},
                              {"Export", "buttonExport", &CSentryDoc::Export, true}};
    auto* control = new QGroupBox(QStringLiteral("Control"), box);
    auto* controlRow = new QHBoxLayout(control);
    auto* data = new QGroupBox(QStringLiteral("Data"), box);
    auto* dataRow = new QHBoxLayout(data);
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), box);
        button->setObjectName(QString::fromLatin1(b.name));
        const auto run = b.run;
        // The member pointer is copied into the lambda because b is a loop element that ends with
        // the loop.
        connect(button, &QPushButton::clicked, this, [this, run] { (doc_.*run)(); });
        (b.data ? dataRow : controlRow)->addWidget(button);
    }
    row->addWidget(control);
    row->addWidget(data);
    row->addStretch(1);
    return box;
}

// Needs Controls to have run first, because that is where major_ and minor_ are created.
void CSentryBaseView::ShowVersions(const sentry::Versions& versions) {
    major_->setText(Qs(versions.major));
    minor_->setText(Qs(versions.minor));
}

CSentry3View::CSentry3View(QWidget* parent) : CSentryBaseView(SentryGeneration::First, parent) {
    setObjectName(QStringLiteral("CSentry3View"));
    auto* main = new QVBoxLayout(this);
    main->addWidget(Controls());
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    // grids_ receives one grid per table in table order, which ShowData relies on when it passes
    // index t to doc_.Texts.
    for (size_t t = 0; t < doc_.Tables().size(); ++t) {
        const sentry::Table& table = doc_.Tables()[t];
        // An untitled table gets no caption, so its grid sits directly under the previous one.
        if (!table.title.empty()) column->addWidget(new QLabel(Qs(table.title), inner));
        auto* grid = new QTableWidget(inner);
        grid->setObjectName(QStringLiteral("gridTable%1").arg(t + 1));
        BuildGrid(grid, table, kFirstHeader);
        FillGrid(grid, doc_.Texts(int(t)));
        column->addWidget(grid);
        grids_.push_back(grid);
    }
    column->addStretch(1);
    scroll->setWidget(inner);
    main->addWidget(scroll, 1);
}

// Refills and refits every grid while keeping the cell layout built in the constructor.
void CSentry3View::ShowData() {
    for (size_t t = 0; t < grids_.size(); ++t) {
        FillGrid(grids_[t], doc_.Texts(int(t)));
        for (int c = 0; c < grids_[t]->columnCount(); ++c) gridstyle::FitColumnsToText(grids_[t], {c});
        FitGrid(grids_[t]);
    }
}

CSentryTabView::CSentryTabView(SentryGeneration generation, QWidget* parent)
    : CSentryBaseView(generation, parent) {
    setObjectName(generation == SentryGeneration::Second ? QStringLiteral("CSentry3_2View")
                                                         : QStringLiteral("CSentry3_ConfigView"));
    auto* main = new QVBoxLayout(this);
    main->addWidget(Controls());
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("tabTables"));
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { background: rgb(51,255,255); }"));
    // The tabs are added before currentChanged is connected, so adding them calls no slot. The
    // first table is shown by the explicit call at the end.
    for (size_t t = 0; t < doc_.Tables().size(); ++t) tabs_->addTab(QStringLiteral("Table %1").arg(t + 1));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("labelTitle"));
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("gridTable"));
    main->addWidget(tabs_);
    main->addWidget(title_);
    main->addWidget(grid_);
    main->addStretch(1);
    connect(tabs_, &QTabBar::currentChanged, this, &CSentryTabView::OnSelChangeTab);
    // When the tables are unusable, the user sees the document's problem and no grid is built,
    // though the tabs remain.
    if (!doc_.TablesUsable()) {
        platform::Message(doc_.Problem() + "\nFailed to Create Table !");
        return;
    }
    OnSelChangeTab(0);
}

void CSentryTabView::OnSelChangeTab(int index) {
    // Ignores indexes outside the tables, including -1 when the bar has no tab.
    if (index < 0 || index >= int(doc_.Tables().size())) return;
    current_ = index;
    title_->setText(Qs(doc_.Tables()[size_t(index)].title));
    // Each selection rebuilds the single grid for the chosen table, with black headers, before
    // ShowData fills it.
    BuildGrid(grid_, doc_.Tables()[size_t(index)], kLaterHeader);
    ShowData();
}

void CSentryTabView::ShowData() {
    // current_ is checked against the table count before filling, and the grid is refitted either
    // way.
    if (current_ < int(doc_.Tables().size())) FillGrid(grid_, doc_.Texts(current_));
    for (int c = 0; c < grid_->columnCount(); ++c) gridstyle::FitColumnsToText(grid_, {c});
    FitGrid(grid_);
}

QWidget* CreateSentry3View(QWidget* parent) { return new CSentry3View(parent); }
// The second generation uses the fixed eight tables; the definition-driven view is made with
// SentryGeneration::Definition.
QWidget* CreateSentry3_2View(QWidget* parent) { return new CSentryTabView(SentryGeneration::Second, parent); }
QWidget* CreateSentry3_ConfigView(QWidget* parent) {
    return new CSentryTabView(SentryGeneration::Definition, parent);
}
