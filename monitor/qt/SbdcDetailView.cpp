/*
 * Shows the detail document's register rows in a four-column table. The constructor loads the
 * document and stops after a message if that fails, so no grid is made and no refresh is
 * registered. Otherwise it builds the grid, fills it once, and registers a refresh callback with
 * SetDetailRefresh; the destructor registers an empty one. Each fill asks the document for rows
 * computed against the application's logger document.
 */
#include "monitor/qt/SbdcDetailView.h"

#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "monitor/SbdcDoc.h"
#include "app/widgets/GridStyle.h"
#include "platform/Ui.h"


CSbdcDetailView::CSbdcDetailView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSbdcDetailView"));
    setWindowTitle(QString::fromUtf8(kSbdcDetailTitle));
    auto* layout = new QVBoxLayout(this);
    if (doc_.OnNewDocument() != 1) {
        platform::Message("Please Re-select the file.");
        return;
    }
    CreateDetailGrid();
    if (grid_ != nullptr) {
        layout->addWidget(grid_);
        Fill_Grid_Detail_Form();
    }
    layout->addStretch();
    // The logger's tick asks for a refill; it runs later on the interface thread.
    QPointer<CSbdcDetailView> self(this);
    SetDetailRefresh([self] {
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) self->Fill_Grid_Detail_Form();
                },
                Qt::QueuedConnection);
    });
}

CSbdcDetailView::~CSbdcDetailView() { SetDetailRefresh({}); }

void CSbdcDetailView::CreateDetailGrid() {
    // With no registers, grid_ stays null, which makes every later fill return at once.
    if (doc_.regs.empty()) {
        platform::Message(kNoDetailMessage);
        return;
    }
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("gridDetail"));
    gridstyle::StyleGrid(grid_, {"Description", "Parameter", "Value", "Status"}, {170, 290, 60, 290}, 18);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int rows = doc_.RowCount();
    grid_->setRowCount(rows);
    // Only grids of fewer than 32 rows are sized to their content; larger ones keep the default
    // size and scroll.
    if (rows < 32) gridstyle::FitGridToContent(grid_);
}

void CSbdcDetailView::Fill_Grid_Detail_Form() {
    if (grid_ == nullptr) return;
    // Passes null to Rows once the application object is gone.
    const CSbdcDoc* logger = TheAppAlive() ? static_cast<const CSbdcDoc*>(theApp.loggerDocument) : nullptr;
    const std::vector<SBDC_DETAIL_ROW> rows = doc_.Rows(logger);
    // The row count follows the rows returned on each fill, which may differ from the count set
    // when the grid was built.
    if (grid_->rowCount() != int(rows.size())) grid_->setRowCount(int(rows.size()));
    QFont bold = grid_->font();
    bold.setBold(true);
    for (int r = 0; r < int(rows.size()); ++r) {
        const SBDC_DETAIL_ROW& row = rows[size_t(r)];
        // The shade follows the register number, so every row of one register shares a colour:
        // even registers get 0xF0F0F0 and odd ones 0xDCDCDC.
        const QColor back = ColorRefToQColor(row.reg % 2 == 0 ? 0xF0F0F0 : 0xDCDCDC);
        const std::string* texts[4] = {&row.description, &row.parameter, &row.value, &row.status};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            // Items are created on the first fill of a cell, including rows added by a resize, and
            // get the bold font once.
            if (item == nullptr) {
                item = gridstyle::ReadOnlyItem();
                item->setFont(bold);
                grid_->setItem(r, c, item);
            }
            // The texts keep the trailing line feed of the definition; a cell shows one line.
            item->setText(Qs(*texts[c]).trimmed());
            // Keeps the untrimmed text in UserRole while the cell itself shows the trimmed one.
            item->setData(Qt::UserRole, Qs(*texts[c]));
            item->setBackground(back);
        }
    }
}
