/*
 * Builds one tab's widget over a page model: an illustration, notes, an optional two-row table, an
 * optional thermistor calculation box, a form of read-only fields and, on the pack page,
 * control-flag checkboxes. Every change the user makes goes to the model first: a click on a field
 * opens the input dialog, table edits go through SetCell, and the mode, calc and flag controls
 * call their model methods. Refresh then copies the model back into the widgets. It sets
 * refreshing_ while it does this, so the signals its own setText, setChecked and setCurrentIndex
 * raise are not written back into the model.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "assistant/qt/EguiPageWidgets.h"
#include "platform/Ui.h"

namespace {

// The colour's low byte is red, the next green, the third blue; for example 0x00FF8000 gives red
// 0x00, green 0x80, blue 0xFF.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

constexpr const char* kCalcLabels[EGUI_CALC_COUNT] = {"B-value", "T0", "R0", "Tmin", "Tmax"};
constexpr const char* kCalcUnits[EGUI_CALC_COUNT] = {"[K]", "[0.1K]", "[10ohm]", "[0.1K]", "[0.1K]"};
constexpr const char* kCalcNames[EGUI_CALC_COUNT] = {"calcB", "calcT0", "calcR0", "calcTmin", "calcTmax"};
constexpr const char* kFlagTexts[EGUI_FLAG_BOXES] = {"2nd Thermistor enable", "Cell balancing enable",
                                                     "Initial Calibration 1Point mode", "InitCap table using",
                                                     "Sysin Connection enable"};
// These numbers only form the checkboxes' object names, such as "check2082".
constexpr int kFlagBoxIds[EGUI_FLAG_BOXES] = {2082, 2083, 2084, 2085, 2086};

// What the over-current pages tell beside their pictures.
std::vector<const char*> NotesOf(int page) {
    switch (page) {
        case EGUI_PAGE_CHG_CURR_PROT:
            return {"When BMIC detects Charge over current 1, 2", "- Transit Over charge current mode",
                    "- Set OCC ALARM (Bit4 of BatteryStatus (0x16))"};
        case EGUI_PAGE_DISCHG_CURR_PROT:
            return {"When BMIC detects Discharge over current 1,2", "- Transit Over discharge current mode",
                    "- Set ODC ALARM (Bit5 of BatteryStatus (0x16))"};
        default:
            return {};
    }
}

}  // namespace

CEguiPageWidget::CEguiPageWidget(CEguiPage& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("page%1").arg(page.Page()));
    auto* layout = new QHBoxLayout(this);
    // The pack page is the only one without an illustration.
    if (page.Page() != EGUI_PAGE_PACK_SPEC) layout->addWidget(new CEguiDrawing(page.Page(), this), 1);
    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    for (const char* note : NotesOf(page.Page())) right->addWidget(new QLabel(QString::fromUtf8(note), this));
    if (page.HasGrid()) right->addWidget(MakeGrid());
    if (page.IsThermistor()) right->addWidget(MakeCalc());
    auto* form = new QGridLayout;
    int row = 0;
    for (const EGUI_FIELD* f : EguiFields(page.Page())) {
        auto* label = new QLabel(QString::fromUtf8(f->label), this);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        font.setUnderline(true);
        label->setFont(font);
        form->addWidget(label, row, 0);
        // On the discharge page each field in mA gets a "-" in column 1 ahead of its edit,
        // matching the illustration's "-Current" axis.
        if (page.Page() == EGUI_PAGE_DISCHG_CURR_PROT && f->unit == std::string("mA"))
            form->addWidget(new QLabel(QStringLiteral("-"), this), row, 1);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(f->edit));
        edit->setReadOnly(true);  // values come through the input dialog only
        // The filter sends a mouse press on this edit to the input dialog (see eventFilter).
        edit->installEventFilter(this);
        edit->setMinimumWidth(90);
        // Keyed by the field's item; a second field with the same item would replace the first
        // here and no longer be refreshed or clickable.
        fields_[f->item] = edit;
        form->addWidget(edit, row, 2);
        // The unit column shows "[unit]", or nothing for an empty unit. A character field shows
        // "(Character)" instead, and a hex field shows "(Hex)" because that assignment comes last
        // and wins over both.
        std::string unit = f->unit[0] != '\0' ? std::string("[") + f->unit + "]" : "";
        if (f->kind == EGUI_KIND_CHARACTER) unit = "(Character)";
        if (f->radix == EGUI_RADIX_HEX) unit = "(Hex)";
        form->addWidget(new QLabel(QString::fromStdString(unit), this), row, 3);
        ++row;
    }
    if (page.Page() == EGUI_PAGE_PACK_SPEC) {
        auto* group = new QGroupBox(QStringLiteral("Control flag"), this);
        auto* box = new QVBoxLayout(group);
        // Boxes hidden by FlagBoxShown are still created and refreshed, so flags_ holds every bit.
        for (int bit = 0; bit < EGUI_FLAG_BOXES; ++bit) {
            flags_[bit] = new QCheckBox(QString::fromUtf8(kFlagTexts[bit]), group);
            flags_[bit]->setObjectName(QStringLiteral("check%1").arg(kFlagBoxIds[bit]));
            flags_[bit]->setVisible(page.FlagBoxShown(bit));
            box->addWidget(flags_[bit]);
            connect(flags_[bit], &QCheckBox::toggled, this, [this, bit](bool on) {
                // Without the refreshing_ guard, Refresh's setChecked would raise toggled and
                // write the shown value back through SetFlag.
                if (!refreshing_) page_.SetFlag(bit, on);
            });
        }
        form->addWidget(group, row, 0, 1, 4);
    }
    right->addLayout(form);
    right->addStretch(1);
    Refresh();
}

QWidget* CEguiPageWidget::MakeGrid() {
    const int cols = page_.GridCols();
    // The table has two rows. The capacity page labels them RSOC and voltage, the thermistor pages
    // resistance and temperature, and the columns are headed 0 to cols-1.
    grid_ = new QTableWidget(2, cols, this);
    grid_->setObjectName(QStringLiteral("grid"));
    QStringList header;
    for (int c = 0; c < cols; ++c) header << QString::number(c);
    grid_->setHorizontalHeaderLabels(header);
    const bool cap = page_.Page() == EGUI_PAGE_CAP;
    grid_->setVerticalHeaderLabels(cap ? QStringList{QStringLiteral("RSOC[%]"), QStringLiteral("Voltage[mV]")}
                                       : QStringList{QStringLiteral("R[10ohm]"), QStringLiteral("T[0.1K]")});
    grid_->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #646464; color: white; "
                       "font-weight: bold; }"));
    for (int c = 0; c < cols; ++c) grid_->setColumnWidth(c, cap ? 60 : 52);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            QFont f = item->font();
            f.setWeight(QFont::DemiBold);
            item->setFont(f);
            grid_->setItem(r, c, item);
        }
    // The height fits the header plus exactly two rows. The width is the row header plus the
    // column widths (60 or 52 each), and both carry 4 extra pixels.
    grid_->setFixedHeight(grid_->horizontalHeader()->height() + 2 * grid_->rowHeight(0) + 4);
    grid_->setMinimumWidth(grid_->verticalHeader()->sizeHint().width() + cols * (cap ? 60 : 52) + 4);
    // This is connected after the items exist, so setItem above does not reach OnCellChanged,
    // while Refresh's setText does and is ignored there.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int r, int c) { OnCellChanged(r, c); });
    return grid_;
}

QWidget* CEguiPageWidget::MakeCalc() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    mode_ = new QComboBox(box);
    mode_->setObjectName(QStringLiteral("mode"));
    mode_->addItems({QStringLiteral("Temp R-table"), QStringLiteral("Linear calculation")});
    layout->addWidget(mode_);
    // The model handles the change first; Refresh then follows, because the mode decides the calc
    // box's visibility and colours.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int m) {
        if (refreshing_) return;
        page_.OnSelChangeSettingPattern(m);
        Refresh();
    });
    // The title gives the formula whose five inputs, B, T0, R0, Tmin and Tmax, are the rows below.
    calcGroup_ = new QGroupBox(QStringLiteral("R = R0 x exp(B x (1/T - 1/T0))"), box);
    calcGroup_->setObjectName(QStringLiteral("calcGroup"));
    auto* g = new QGridLayout(calcGroup_);
    for (int i = 0; i < EGUI_CALC_COUNT; ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(kCalcLabels[i]), calcGroup_), i, 0);
        calc_[i] = new QLineEdit(calcGroup_);
        calc_[i]->setObjectName(QString::fromUtf8(kCalcNames[i]));
        calc_[i]->setMaxLength(9);
        // textEdited fires only for typing, not for Refresh's setText, so this needs no
        // refreshing_ guard; the text is stored as typed and parsed only by the model's
        // OnBtnSetCalc.
        connect(calc_[i], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { page_.calc[i] = t.toStdString(); });
        g->addWidget(calc_[i], i, 1);
        g->addWidget(new QLabel(QString::fromUtf8(kCalcUnits[i]), calcGroup_), i, 2);
    }
    auto* button = new QPushButton(QStringLiteral("Calc and Set to Table"), calcGroup_);
    button->setObjectName(QStringLiteral("btnCalc"));
    connect(button, &QPushButton::clicked, this, [this] { OnBtnSetCalc(); });
    g->addWidget(button, EGUI_CALC_COUNT, 0, 1, 3);
    layout->addWidget(calcGroup_);
    return box;
}

void CEguiPageWidget::Refresh() {
    refreshing_ = true;
    for (auto& [item, edit] : fields_) edit->setText(QString::fromStdString(page_.Field(item)));
    if (grid_ != nullptr) {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < page_.GridCols(); ++c) {
                // The model's column count is read again here and must not exceed the count the
                // table was built with, or item() returns null.
                const EGUI_CELL& cell = page_.Cell(r, c);
                QTableWidgetItem* item = grid_->item(r, c);
                item->setText(QString::fromStdString(cell.text));
                item->setBackground(FromColorRef(cell.back));
                // A read-only cell keeps only ItemIsEnabled, so it can be neither selected nor
                // edited.
                item->setFlags(cell.readOnly ? Qt::ItemIsEnabled
                                             : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            }
        grid_->clearSelection();
    }
    if (mode_ != nullptr) {
        mode_->setCurrentIndex(page_.Mode());
        // The calc box shows only in linear mode, and its edits turn read-only whenever the model
        // reports CalcLocked.
        calcGroup_->setVisible(page_.Mode() == SETTING_PATTERN_LINEAR);
        for (int i = 0; i < EGUI_CALC_COUNT; ++i) {
            calc_[i]->setText(QString::fromStdString(page_.calc[i]));
            calc_[i]->setReadOnly(page_.CalcLocked());
        }
        const bool linear = page_.Mode() == SETTING_PATTERN_LINEAR;
        // In table mode the style sheets are cleared, removing the Tmin and Tmax colours.
        calc_[EGUI_CALC_TMIN]->setStyleSheet(linear ? QStringLiteral("background: #90EE90;") : QString());
        calc_[EGUI_CALC_TMAX]->setStyleSheet(linear ? QStringLiteral("background: #33FFFF;") : QString());
    }
    for (int bit = 0; bit < EGUI_FLAG_BOXES; ++bit)
        if (flags_[bit] != nullptr) {
            flags_[bit]->setChecked(page_.Flag(bit));
            flags_[bit]->setEnabled(page_.FlagBoxesEnabled());
        }
    refreshing_ = false;
}

// Returning true swallows the press, so the field never takes a cursor and only the dialog changes
// its value; other events and objects go to the base class.
bool CEguiPageWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        for (auto& [item, edit] : fields_)
            if (watched == edit) {
                OnFieldClicked(item);
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

void CEguiPageWidget::OnFieldClicked(int item) {
    ST_EGUI_LIMIT_PARAM param;
    // BeginEntry fills param with the record the dialog shows.
    if (!page_.BeginEntry(item, param)) return;  // a locked page does nothing
    CEguiLimitDlg dialog(param, this);
    // Only an accepted dialog reaches EndEntry; Refresh runs on cancel too.
    if (dialog.exec() == QDialog::Accepted) page_.EndEntry(item, dialog.Text());
    Refresh();
}

void CEguiPageWidget::OnCellChanged(int row, int col) {
    if (refreshing_) return;
    std::string why;
    // A refused cell shows the model's reason, and the Refresh that follows puts the model's text
    // back over the typed one.
    if (!page_.SetCell(row, col, grid_->item(row, col)->text().toStdString(), why)) platform::Message(why);
    Refresh();
}

void CEguiPageWidget::OnBtnSetCalc() {
    std::string message;
    // On failure the model's message is shown; the table is refreshed either way, since a success
    // may have filled it.
    if (!page_.OnBtnSetCalc(message)) platform::Message(message);
    Refresh();
}
