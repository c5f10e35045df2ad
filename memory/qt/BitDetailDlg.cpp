/*
 * Shows a bit value in a Qt dialog built over CBitDetailModel. The constructor initialises the
 * model, then lays out a header row of bit numbers 7 to 0 above an MSB row and an LSB row of bit
 * cells, each painted from the model's text and colour. A mouse press on a cell, caught by the
 * event filter, toggles that bit in the model and repaints only that cell. Save lets the model
 * write the value and accepts the dialog.
 */
#include "memory/qt/BitDetailDlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/QtHelpers.h"

namespace {

// Colours are packed with red in the low byte: 0x0000FF gives rgb(255,0,0).
QString Css(uint32_t c) {
    return QString("background-color: rgb(%1,%2,%3); border: 1px solid rgb(120,120,120);")
        .arg(c & 0xFF)
        .arg((c >> 8) & 0xFF)
        .arg((c >> 16) & 0xFF);
}

QFont Font(double height) {
    QFont f(QString::fromStdString(theApp.fontName));
    // The pixel size scales with the app's height factor and never drops below 6.
    f.setPixelSize(std::max(6, int(height * theApp.heightScale)));
    f.setWeight(QFont::DemiBold);
    return f;
}

QLabel* Cell(const QString& text, uint32_t back, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(Css(back));
    label->setMinimumSize(int(72 * theApp.widthScale), int(40 * theApp.heightScale));
    return label;
}

}  // namespace

CBitDetail::CBitDetail(const ST_BIT_INFO& info, QWidget* parent) : QDialog(parent), model_(info) {
    setObjectName("bitDetail");
    // The model is initialised before its name and cell states are read.
    model_.OnInitDialog();
    setWindowTitle(Qs(model_.Name() != nullptr ? model_.Name() : ""));
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    const QFont header = Font(25), rowLabel = Font(30), bitFont = Font(12);
    grid->addWidget(Cell("bit", BIT_CLR_HEADER, header, this), 0, 0);
    for (int i = 0; i < 8; ++i)
        grid->addWidget(Cell(QString::number(7 - i), BIT_CLR_HEADER, header, this), 0, i + 1);
    msb_ = Cell("MSB", BIT_CLR_HEADER, rowLabel, this);
    grid->addWidget(msb_, 1, 0);
    grid->addWidget(Cell("LSB", BIT_CLR_HEADER, rowLabel, this), 2, 0);
    // Bits 0-7 fill the LSB row and bits 8-15 the MSB row. Column 8 - bit % 8 puts bit 0
    // rightmost, so bit 10 lands in the MSB row under header "2".
    for (int bit = 0; bit < MEM_BITS; ++bit) {
        cells_[bit] = Cell(QString(), 0xFFFFFF, bitFont, this);
        cells_[bit]->setObjectName(QString("bit%1").arg(bit));
        cells_[bit]->installEventFilter(this);
        grid->addWidget(cells_[bit], bit >= 8 ? 1 : 2, 8 - (bit % 8));
        Paint(bit);
    }
    auto* legend = new QHBoxLayout;
    for (auto [text, color] : {std::pair{"ON", theApp.bitColorOn}, std::pair{"OFF", theApp.bitColorOff},
                               std::pair{"RESERVED", theApp.bitColorReserved}})
        legend->addWidget(Cell(text, color, bitFont, this));
    legend->addStretch();
    save_ = new QPushButton("Save", this);
    save_->setObjectName("save");
    legend->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, &CBitDetail::OnBnClickedSave);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(legend);
    msb_->setFocus();
}

void CBitDetail::Paint(int bit) {
    cells_[bit]->setText(Qs(model_.CellText(bit)));
    cells_[bit]->setStyleSheet(Css(model_.CellColor(bit)));
}

void CBitDetail::BitSel(int bit) {
    // Only the toggled cell is repainted, and focus returns to the MSB label.
    model_.BitSel(bit);
    Paint(bit);
    msb_->setFocus();
}

void CBitDetail::OnBnClickedSave() {
    // The model writes the value before accept, so exec returns Accepted.
    model_.OnBnClickedSave();
    accept();
}

bool CBitDetail::eventFilter(QObject* watched, QEvent* event) {
    // Presses on bit cells are consumed; other events go to the base filter.
    if (event->type() == QEvent::MouseButtonPress)
        for (int bit = 0; bit < MEM_BITS; ++bit)
            if (watched == cells_[bit]) {
                BitSel(bit);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}
