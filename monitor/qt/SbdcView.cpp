/*
 * The logger window over CSbdcDoc and CSbdcEngine, with the view as the engine's sink. The
 * constructor builds the widgets, lets the engine initialize, builds the two command grids, the
 * extension grid and the bit grid, and pushes the engine's controls and button states into the
 * widgets before any signal is connected. User edits flow into engine_.Controls() through handlers
 * that do nothing while syncing_ is set, and the view sets it while writing engine values back, so
 * those writes are not echoed. The engine reports through SetCell, SetBitColor, SetStatusTexts,
 * SetProgress, ControlsChanged, StateChanged and ShowResult; grid rows it names count from 1.
 */
#include "monitor/qt/SbdcView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/ColorBar.h"
#include "app/widgets/GridStyle.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SbdcMail.h"
#include "monitor/qt/SbdcGpibSettingDlg.h"
#include "platform/Ui.h"

using gridstyle::ReadOnlyItem;

namespace {

// Background of command-grid cells that carry no command.
constexpr uint32_t kNoValue = 0xDCDCDC;
// Background of every second pair of extension rows; the other pairs are white.
constexpr uint32_t kPairShade = 0xF0F0F0;
// The curDest value for which the AC On/Off button is shown.
constexpr int kDestPryn = 6;
// Offered in each radix combo, which is editable, so other text can be typed as well.
const char* const kRadixItems[] = {"Hex", "Dec/Char", "Bit", "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

QCheckBox* Check(const char* text, const char* name, QWidget* parent) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

void SetBack(QTableWidgetItem* item, uint32_t color) { item->setBackground(ColorRefToQColor(color)); }

}  // namespace

// Order matters. BuildControls creates the widgets the engine may report into during
// OnInitialUpdate. The grid builders use the engine's colours, titles and counts, so they come
// after it. ConnectControls comes last, so the initial fill fires no handlers.
CSbdcView::CSbdcView(QWidget* parent) : QWidget(parent), engine_(doc_, this) {
    setObjectName(QStringLiteral("CSbdcView"));
    setWindowTitle(QString::fromUtf8(kSbdcTitle));
    doc_.OnNewDocument();
    BuildControls();
    engine_.OnInitialUpdate();
    BuildCommandGrids();
    BuildExtensionGrid();
    BuildBitGrid();
    ControlsChanged();
    StateChanged();
    ConnectControls();
}

// Stops the timers and clears the sink before the members and child widgets are destroyed.
CSbdcView::~CSbdcView() {
    tickTimer_->stop();
    gpibTimer_->stop();
    engine_.SetSink(nullptr);
}

// Returns null for an index outside 0–3, so callers can pass a layout's grid number unchecked.
QTableWidget* CSbdcView::Grid(int grid) const { return grid >= 0 && grid < 4 ? grids_[grid] : nullptr; }

// ---------------------------------------------------------------------------------------------------------
// Building

void CSbdcView::BuildControls() {
    // The four tables are created empty here; the later builders size and fill them.
    static const char* const kGridNames[] = {"gridLeft", "gridRight", "gridExt", "gridBit"};
    for (int g = 0; g < 4; ++g) {
        grids_[g] = new QTableWidget(this);
        grids_[g]->setObjectName(QString::fromUtf8(kGridNames[g]));
    }
    BuildStatusGroup();
    BuildButtons();
    // Runs after BuildButtons because it colours the legend labels created there.
    RepaintColors();

    tickTimer_ = new QTimer(this);
    tickTimer_->setObjectName(QStringLiteral("timerTick"));
    resultTimer_ = new QTimer(this);
    resultTimer_->setObjectName(QStringLiteral("timerResult"));
    // Single shot: each ShowResult gives exactly one expiry.
    resultTimer_->setSingleShot(true);
    gpibTimer_ = new QTimer(this);
    gpibTimer_->setObjectName(QStringLiteral("timerGpib"));
    // Runs last because it places every widget created above.
    LayOutControls();
}

void CSbdcView::BuildStatusGroup() {
    statusGroup_ = new QGroupBox(this);
    statusGroup_->setObjectName(QStringLiteral("groupOperationStatus"));
    modeCheck_ = Check("", "checkOperationStatus", statusGroup_);
    const int statusCmd = Serial.OperationStatusCmd;
    // Only the low byte of the command is shown, as two hex digits.
    modeCheck_->setText(Qs(sbdc::Format("[0x%02X]OperationStatus", unsigned(statusCmd & 0xFF))));
    modeText_ = new QLineEdit(statusGroup_);
    modeText_->setObjectName(QStringLiteral("editMode"));
    reasonText_ = new QLineEdit(statusGroup_);
    reasonText_->setObjectName(QStringLiteral("editReason"));
    for (QLineEdit* e : {modeText_, reasonText_}) {
        e->setReadOnly(true);
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
    // The GLX7-M and GLX7-N definitions without Fixed categories have no OperationStatus to show.
    if (XmlFileObjectAlive()) {
        const std::string device = XmlFile.curInfo.Device;
        statusGroup_->setVisible(
            !((device == "GLX7-M" || device == "GLX7-N") && XmlFile.MemArea[AREA_FIXED].genreNum == 0));
    }
    auto* statusLayout = new QVBoxLayout(statusGroup_);
    statusLayout->addWidget(modeCheck_);
    statusLayout->addWidget(modeText_);
    statusLayout->addWidget(reasonText_);
}

void CSbdcView::BuildButtons() {
    allCheck_ = Button("All Check", "buttonAllCheck", this);
    allClear_ = Button("All Clear", "buttonAllClear", this);
    saveRestore_ = Check("Save and Restore", "checkSaveRestore", this);
    enablePec_ = Check("Enable PEC", "checkEnablePec", this);
    getData_ = Button("Get Data 1 Time", "buttonGetData", this);
    start_ = Button("Start", "buttonStart", this);
    stop_ = Button("Stop", "buttonStop", this);
    // At most 9 characters, the same limit a paste uses in ClipboardKey.
    interval_ = new QLineEdit(this);
    interval_->setObjectName(QStringLiteral("editInterval"));
    interval_->setMaxLength(9);
    interval_->setFixedWidth(80);
    progress_ = new CColorBar(this);
    progress_->setObjectName(QStringLiteral("progressTick"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    disableLog_ = Check("Disable Log Output", "checkDisableLog", this);
    saveAs_ = Check("Save As", "checkSaveAs", this);
    logReset_ = Button("Log Reset", "buttonLogReset", this);
    acButton_ = Button("AC On/Off", "buttonAcOnOff", this);
    // Shown only when a definition is loaded and its destination is kDestPryn.
    acButton_->setVisible(XmlFileObjectAlive() && XmlFile.curDest == kDestPryn);
    sequences_ = new QComboBox(this);
    sequences_->setObjectName(QStringLiteral("comboSequence"));
    exec_ = Button("Exec", "buttonExec", this);
    result_ = new QLabel(QStringLiteral("Result"), this);
    result_->setObjectName(QStringLiteral("labelResult"));
    result_->setVisible(false);
    contiGpib_ = Check("Conti GPIB Comm", "checkContiGpib", this);
    // These switches, and Test Mail below, appear only when the application reports GPIB or mail
    // as present (== 1).
    contiGpib_->setVisible(TheAppAlive() && theApp.gpibPresent == 1);
    enableMail_ = Check("Enable Mail Sending", "checkEnableMail", this);
    enableMail_->setVisible(TheAppAlive() && theApp.mailPresent == 1);
    const bool gpib = engine_.Gpib().Present();
    gpibSetting_ = Button("Setting", "buttonGpibSetting", this);
    waitComp_ = Check("Wait comp", "checkWaitComp", this);
    gpibStatus_ = new QLabel(QString::fromUtf8(kGpibPleaseSetting), this);
    gpibStatus_->setObjectName(QStringLiteral("labelGpibStatus"));
    for (QWidget* w : std::initializer_list<QWidget*>{gpibSetting_, waitComp_, gpibStatus_})
        w->setVisible(gpib);
    testMail_ = Button("Test Mail", "buttonTestMail", this);
    testMail_->setVisible(TheAppAlive() && theApp.mailPresent == 1);
    // The legend order ON, OFF, ERROR, RESERVED matches the colour order in RepaintColors.
    static const char* const kLegend[] = {"ON", "OFF", "ERROR", "RESERVED"};
    for (int k = 0; k < 4; ++k) {
        legend_[k] = new QLabel(QString::fromUtf8(kLegend[k]), this);
        legend_[k]->setObjectName(QStringLiteral("labelLegend%1").arg(k));
        legend_[k]->setAlignment(Qt::AlignCenter);
        legend_[k]->setMinimumWidth(70);
        // Without auto-fill the Window colour set in RepaintColors would not be painted.
        legend_[k]->setAutoFillBackground(true);
    }
}

void CSbdcView::LayOutControls() {
    // Layout: the command grids on the left, the status, extension grid, controls and bit grid beside them.
    auto* main = new QHBoxLayout(this);
    main->addWidget(grids_[SBDC_GRID_LEFT]);
    main->addWidget(grids_[SBDC_GRID_RIGHT]);
    auto* side = new QVBoxLayout;
    main->addLayout(side);
    side->addWidget(statusGroup_);
    side->addWidget(grids_[SBDC_GRID_EXT]);
    auto* row1 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{allCheck_, allClear_, saveRestore_, enablePec_})
        row1->addWidget(w);
    row1->addStretch();
    side->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{getData_, start_, stop_}) row2->addWidget(w);
    row2->addStretch();
    side->addLayout(row2);
    // The interval shares its row with the tick's bar, so the column stays as narrow as the extension grid
    // and the logger fits the first window beside its two command grids.
    auto* interval = new QHBoxLayout;
    interval->addWidget(new QLabel(QStringLiteral("Interval Time"), this));
    interval->addWidget(interval_);
    interval->addWidget(new QLabel(QStringLiteral("ms"), this));
    interval->addWidget(progress_, 1);
    side->addLayout(interval);
    auto* row3 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{disableLog_, saveAs_, logReset_, acButton_})
        row3->addWidget(w);
    row3->addStretch();
    side->addLayout(row3);
    // The GPIB and mail switches get a row of their own: beside the log controls they widened the column
    // past a 1280-pixel window.
    auto* switches = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{contiGpib_, enableMail_}) switches->addWidget(w);
    switches->addStretch();
    side->addLayout(switches);
    auto* row5 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{gpibSetting_, waitComp_, testMail_}) row5->addWidget(w);
    row5->addStretch();
    side->addLayout(row5);
    // The meter's status (two channels, a refusal or silence) wraps in a row of its own and never widens
    // the column: beside the buttons it pushed Test Mail and Exec out of a 1280-pixel window.
    gpibStatus_->setWordWrap(true);
    gpibStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    side->addWidget(gpibStatus_);
    auto* row4 = new QHBoxLayout;
    row4->addWidget(new QLabel(QStringLiteral("Generic"), this));
    row4->addWidget(sequences_, 1);
    row4->addWidget(exec_);
    row4->addWidget(result_);
    side->addLayout(row4);
    auto* legend = new QHBoxLayout;
    for (QLabel* l : legend_) legend->addWidget(l);
    legend->addStretch();
    side->addLayout(legend);
    // The bit grid takes the column's spare height (stretch 1).
    side->addWidget(grids_[SBDC_GRID_BIT], 1);
    main->addStretch();
}

// Every cell first gets a read-only kNoValue item, then each placed command overwrites its rows. A
// place's row counts from 1: its header uses table row row−1 and its fields the rows after it. A
// command at row 3 with 2 fields fills table rows 2, 3 and 4.
void CSbdcView::BuildCommandGrids() {
    const SBDC_LAYOUT& layout = doc_.Layout();
    for (int g = SBDC_GRID_LEFT; g <= SBDC_GRID_RIGHT; ++g) {
        QTableWidget* grid = grids_[g];
        gridstyle::StyleGrid(grid, {"", "Command", "Value", "Unit"}, {25, 165, 130, 50}, 18);
        grid->setRowCount(layout.gridRows[g]);
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < 4; ++c) {
                QTableWidgetItem* item = ReadOnlyItem();
                SetBack(item, kNoValue);
                grid->setItem(r, c, item);
            }
        // A grid with no rows is hidden.
        grid->setVisible(layout.gridRows[g] > 0);
    }
    QFont bold = grids_[SBDC_GRID_LEFT]->font();
    bold.setBold(true);
    // Bounded by both cmdCount and the number of places, so neither array is read past its end.
    for (int i = 0; i < doc_.cmdCount && i < int(layout.place.size()); ++i) {
        const SBDC_ROW_PLACE& p = layout.place[size_t(i)];
        QTableWidget* grid = Grid(p.grid);
        if (grid == nullptr) continue;
        const ST_SBDC_CMD_INFO& c = doc_.cmd[i];
        auto cell = [&](int row, int col, const QString& text) {
            QTableWidgetItem* item = ReadOnlyItem(text);
            item->setForeground(ColorRefToQColor(engine_.TextColor()));
            SetBack(item, engine_.BackColor());
            item->setFont(bold);
            if (col >= 2) item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(row, col, item);
            return item;
        };
        QTableWidgetItem* check = cell(p.row - 1, 0, QString());
        // Only the header's first cell can be ticked; the other cells stay read-only.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        cell(p.row - 1, 1, Qs(engine_.CommandTitle(i)));
        // The value column starts empty; the engine fills it through SetCell.
        cell(p.row - 1, 2, QString());
        cell(p.row - 1, 3, QString::fromUtf8(c.unit));
        for (int k = 0; k < p.fieldRows; ++k) {
            cell(p.row + k, 0, QString());
            cell(p.row + k, 1, Qs(sbdc::Format(" - %s", c.field[k].name)));
            cell(p.row + k, 2, QString());
            cell(p.row + k, 3, QString::fromUtf8(c.field[k].unit));
        }
    }
    // Names and units show whole: the columns follow the definition's texts in the grid's bold font.
    for (int g = SBDC_GRID_LEFT; g <= SBDC_GRID_RIGHT; ++g) {
        gridstyle::FitColumnsToText(grids_[g], {1, 3});
        gridstyle::FitGridWidth(grids_[g]);
    }
}

// Each extension entry takes two rows. Row r holds the tick box, the editable command and name,
// and the protocol and radix combos; row r+1 is read-only and shows "-" except in Name/Value.
// Pairs alternate between white and kPairShade.
void CSbdcView::BuildExtensionGrid() {
    QTableWidget* grid = grids_[SBDC_GRID_EXT];
    gridstyle::StyleGrid(grid, {"", "CMD", "Name/Value", "Protocol", "Radix"}, {23, 35, 180, 80, 90}, 17);
    const int rows = engine_.ExtCount();
    grid->setRowCount(rows);
    // One protocol and one radix combo per pair; entry k lives at table row 2k.
    extProtocol_.assign(size_t(rows / 2), nullptr);
    extRadix_.assign(size_t(rows / 2), nullptr);
    for (int r = 0; r < rows; r += 2) {
        const uint32_t shade = (r / 2) % 2 == 0 ? kColorWhite : kPairShade;
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        grid->setItem(r, 0, check);
        auto* cmd = new QTableWidgetItem;
        cmd->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        grid->setItem(r, 1, cmd);
        auto* name = new QTableWidgetItem;
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(r, 2, name);
        // The combos are children of the grid, which deletes them with itself.
        auto* protocol = new QComboBox(grid);
        protocol->setObjectName(QStringLiteral("extProtocol%1").arg(r));
        protocol->addItems({"Word", "Block"});
        grid->setCellWidget(r, 3, protocol);
        auto* radix = new QComboBox(grid);
        radix->setObjectName(QStringLiteral("extRadix%1").arg(r));
        radix->setEditable(true);
        for (const char* item : kRadixItems) radix->addItem(QString::fromUtf8(item));
        grid->setCellWidget(r, 4, radix);
        extProtocol_[size_t(r / 2)] = protocol;
        extRadix_[size_t(r / 2)] = radix;
        for (int c = 0; c < 5; ++c) {
            grid->setItem(r + 1, c, ReadOnlyItem(c == 2 ? QString() : QStringLiteral("-")));
            grid->item(r + 1, c)->setTextAlignment(Qt::AlignCenter);
        }
        // Columns 3 and 4 of row r hold cell widgets rather than items, so item() returns null
        // there and they are skipped.
        for (int rr = r; rr <= r + 1; ++rr)
            for (int c = 0; c < 5; ++c)
                if (QTableWidgetItem* item = grid->item(rr, c)) {
                    SetBack(item, shade);
                    item->setForeground(ColorRefToQColor(engine_.TextColor()));
                }
    }
    gridstyle::FitGridToContent(grid);
}

void CSbdcView::BuildBitGrid() {
    QTableWidget* grid = grids_[SBDC_GRID_BIT];
    const sbdc::BIT_GRID_LAYOUT& layout = engine_.BitLayout();
    QStringList header;
    for (const std::string& h : layout.header) header << Qs(h);
    // Sixteen bits per row use 38 px bit columns and a 115 px title column; any other width uses
    // 68 and 180. widths[0] assumes at least one column.
    std::vector<int> widths(size_t(layout.columns), layout.bitsPerRow == 16 ? 38 : 68);
    widths[0] = layout.bitsPerRow == 16 ? 115 : 180;
    gridstyle::StyleGrid(grid, header, widths, 19);
    grid->setRowCount(layout.Rows());
    for (int r = 0; r < layout.Rows(); ++r) {
        QTableWidgetItem* title = ReadOnlyItem(Qs(layout.titles[size_t(r)]));
        title->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(r, 0, title);
        for (int c = 0; c < layout.bitsPerRow; ++c) {
            QTableWidgetItem* item = ReadOnlyItem(Qs(layout.names[size_t(r)][size_t(c)]));
            item->setTextAlignment(Qt::AlignCenter);
            SetBack(item, kColorWhite);
            grid->setItem(r, c + 1, item);
        }
    }
    // Only the title column is fitted to its texts; bit columns keep their fixed widths.
    gridstyle::FitColumnsToText(grid, {0});
    // With no bit registers, both the grid and the legend are hidden.
    const bool any = !engine_.BitRegisters().regs.empty();
    grid->setVisible(any);
    for (QLabel* l : legend_) l->setVisible(any);
    // Short grids are sized to their content: fewer than 11 rows at 16 bits per row, fewer than 7
    // otherwise. At 16 bits, 8 rows fit the content, while 12 rows only fit the width.
    if (any && layout.Rows() < (layout.bitsPerRow == 16 ? 11 : 7))
        gridstyle::FitGridToContent(grid);
    else
        gridstyle::FitGridWidth(grid);
    gridstyle::LetGridNarrow(grid);
}

void CSbdcView::ConnectControls() {
    // The bit grid is left out; it is read-only and stores nothing.
    for (int g : {int(SBDC_GRID_LEFT), int(SBDC_GRID_RIGHT), int(SBDC_GRID_EXT)}) {
        QTableWidget* grid = grids_[g];
        connect(grid, &QTableWidget::itemChanged, this,
                [this, grid](QTableWidgetItem* item) { OnItemChanged(grid, item->row(), item->column()); });
    }
    for (size_t k = 0; k < extProtocol_.size(); ++k) {
        connect(extProtocol_[k], &QComboBox::currentTextChanged, this, [this, k](const QString& t) {
            // Pair k's combo writes entry k of the controls, matching the pair index used in
            // OnItemChanged.
            if (!syncing_) engine_.Controls().ext[k].protocol = t.toStdString();
        });
        connect(extRadix_[k], &QComboBox::currentTextChanged, this, [this, k](const QString& t) {
            if (!syncing_) engine_.Controls().ext[k].radix = t.toStdString();
        });
    }
    // Binds a check box to an int member of SBDC_CONTROLS, storing 1 or 0.
    auto bindCheck = [this](QCheckBox* box, int SBDC_CONTROLS::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (!syncing_) engine_.Controls().*field = on ? 1 : 0;
        });
    };
    bindCheck(modeCheck_, &SBDC_CONTROLS::modeTicked);
    bindCheck(saveRestore_, &SBDC_CONTROLS::saveAndRestore);
    bindCheck(enablePec_, &SBDC_CONTROLS::enablePec);
    bindCheck(saveAs_, &SBDC_CONTROLS::saveAs);
    bindCheck(contiGpib_, &SBDC_CONTROLS::contiGpib);
    bindCheck(enableMail_, &SBDC_CONTROLS::enableMail);
    bindCheck(waitComp_, &SBDC_CONTROLS::waitComp);
    connect(gpibSetting_, &QPushButton::clicked, this, [this] { OnBnClickedButtonGpibSetting(); });
    // StateChanged runs afterwards, so a mail left pending starts the poll that shows its result.
    connect(testMail_, &QPushButton::clicked, this, [this] {
        OnBnClickedButtonTestMail(engine_.Mail());
        StateChanged();
    });
    // Unlike the other checks, this one also calls the engine at once instead of only storing the
    // flag.
    connect(disableLog_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_) return;
        engine_.Controls().disableLog = on ? 1 : 0;
        engine_.OnBnClickedDisableLogOutput();
    });
    connect(interval_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!syncing_) engine_.Controls().interval = t.toStdString();
    });
    connect(sequences_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!syncing_) engine_.Controls().sequence = i;
    });
    connect(allCheck_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonAllChk(); });
    connect(allClear_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonAllClr(); });
    connect(getData_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonGetData(); });
    connect(start_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonStart(); });
    connect(stop_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonStop(); });
    connect(logReset_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonLogReset(); });
    connect(acButton_, &QPushButton::clicked, this, [this] { engine_.OnBnClickedButtonAcCtrl(); });
    connect(exec_, &QPushButton::clicked, this, [this] { engine_.OnBnClockedButtonGenericExec(); });
    // Each timer passes its own id to the engine; the GPIB timer goes through OnGpibTimer first.
    connect(tickTimer_, &QTimer::timeout, this, [this] { engine_.OnTimer(CSbdcEngine::TIMER_TICK); });
    connect(resultTimer_, &QTimer::timeout, this, [this] { engine_.OnTimer(CSbdcEngine::TIMER_RESULT); });
    connect(gpibTimer_, &QTimer::timeout, this, [this] { OnGpibTimer(); });
    // The filters catch Ctrl+C, Ctrl+V and Ctrl+X on the extension grid and the interval box.
    grids_[SBDC_GRID_EXT]->installEventFilter(this);
    interval_->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------------------
// The user's edits go into the controls of the acquisition

void CSbdcView::OnItemChanged(QTableWidget* grid, int row, int col) {
    // Ignored while the view writes engine values, so its own updates are not copied back.
    if (syncing_) return;
    SBDC_CONTROLS& controls = engine_.Controls();
    QTableWidgetItem* item = grid->item(row, col);
    if (item == nullptr) return;
    if (grid == grids_[SBDC_GRID_EXT]) {
        // Only even rows are user rows; odd rows are the read-only result rows of each pair.
        if (row % 2 != 0 || size_t(row / 2) >= controls.ext.size()) return;
        SBDC_EXT_ROW& ext = controls.ext[size_t(row / 2)];
        if (col == 0) ext.ticked = item->checkState() == Qt::Checked ? 1 : 0;
        // The command is cut to 3 characters and the name to 63 before being stored.
        if (col == 1) ext.cmd = item->text().left(3).toStdString();
        if (col == 2) ext.name = item->text().left(63).toStdString();
        return;
    }
    if (col != 0) return;
    const int g = grid == grids_[SBDC_GRID_LEFT] ? SBDC_GRID_LEFT : SBDC_GRID_RIGHT;
    const SBDC_LAYOUT& layout = doc_.Layout();
    // Table rows count from 0 and places from 1, hence row + 1. The loop does not stop at the
    // first match, so every command placed on that row takes the tick.
    for (size_t i = 0; i < layout.place.size() && i < controls.ticked.size(); ++i)
        if (layout.place[i].grid == g && layout.place[i].row == row + 1)
            controls.ticked[i] = item->checkState() == Qt::Checked ? 1 : 0;
}

// Any press with Ctrl held, even with other modifiers, and C, V or X is consumed (returns true),
// so the widget's own clipboard handling never runs. All other events go to the base class.
bool CSbdcView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_X)) {
            ClipboardKey(key->key());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSbdcView::ClipboardKey(int key) {
    platform::Ui& ui = platform::CurrentUi();
    QTableWidget* ext = grids_[SBDC_GRID_EXT];
    QTableWidgetItem* item = ext->currentItem();
    // The extension grid's current item is used only when the grid has focus and the item is
    // editable. Otherwise the key acts on the interval box, even if the event came from the grid.
    if (ext->hasFocus() && item != nullptr && (item->flags() & Qt::ItemIsEditable)) {
        if (key == Qt::Key_C) ui.SetClipboardText(item->text().toStdString());
        // setText raises itemChanged, so a pasted command or name is stored through OnItemChanged
        // with its length limits.
        if (key == Qt::Key_V) item->setText(Qs(platform::PastedText(511)));
        if (key == Qt::Key_X) {
            ui.SetClipboardText(item->text().toStdString());
            item->setText(QString());
        }
        return;
    }
    if (key == Qt::Key_C) ui.SetClipboardText(interval_->text().toStdString());
    // setText raises textChanged, which stores the pasted interval in the controls.
    if (key == Qt::Key_V) interval_->setText(Qs(platform::PastedText(9)));
    if (key == Qt::Key_X) {
        ui.SetClipboardText(interval_->text().toStdString());
        interval_->clear();
    }
}

// ---------------------------------------------------------------------------------------------------------
// What the acquisition reports

void CSbdcView::SetCell(int grid, int row, int col, const std::string& text, uint32_t color) {
    QTableWidget* g = Grid(grid);
    // row counts from 1 and col from 0; anything outside the table, or a missing item, is ignored.
    if (g == nullptr || row < 1 || row > g->rowCount() || col < 0 || col >= g->columnCount()) return;
    QTableWidgetItem* item = g->item(row - 1, col);
    if (item == nullptr) return;
    // Saves and restores the flag instead of clearing it, so a call made inside ControlsChanged
    // leaves its suppression in place.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    item->setText(Qs(text));
    item->setForeground(ColorRefToQColor(color));
    syncing_ = wasSyncing;
}

void CSbdcView::SetBitColor(int row, int col, uint32_t back) {
    QTableWidget* g = grids_[SBDC_GRID_BIT];
    // Column 0 is the title column, so bit cells start at column 1.
    if (row < 1 || row > g->rowCount() || col < 0 || col >= g->columnCount()) return;
    if (QTableWidgetItem* item = g->item(row - 1, col)) item->setBackground(ColorRefToQColor(back));
}

// Both status boxes share the text colour given here and take the engine's background colour.
void CSbdcView::SetStatusTexts(const std::string& mode, const std::string& reason, uint32_t color) {
    for (QLineEdit* e : {modeText_, reasonText_}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, ColorRefToQColor(color));
        p.setColor(QPalette::Base, ColorRefToQColor(engine_.BackColor()));
        e->setPalette(p);
    }
    modeText_->setText(Qs(mode));
    reasonText_->setText(Qs(reason));
}

void CSbdcView::SetProgress(int position, bool red) {
    if (progress_ == nullptr) return;
    progress_->setValue(position);
    progress_->SetBarColor(red ? Qt::red : Qt::blue);
}

// Returns if the grids do not exist yet. syncing_ is held for the whole update, so every setter's
// signal below is ignored.
void CSbdcView::ControlsChanged() {
    if (grids_[SBDC_GRID_LEFT] == nullptr) return;
    syncing_ = true;
    const SBDC_CONTROLS& controls = engine_.Controls();
    const SBDC_LAYOUT& layout = doc_.Layout();
    for (size_t i = 0; i < layout.place.size() && i < controls.ticked.size(); ++i) {
        QTableWidget* g = Grid(layout.place[i].grid);
        QTableWidgetItem* item = g ? g->item(layout.place[i].row - 1, 0) : nullptr;
        if (item != nullptr) item->setCheckState(controls.ticked[i] ? Qt::Checked : Qt::Unchecked);
    }
    QTableWidget* ext = grids_[SBDC_GRID_EXT];
    for (size_t k = 0; k < controls.ext.size() && k < extProtocol_.size(); ++k) {
        const SBDC_EXT_ROW& row = controls.ext[k];
        const int r = int(2 * k);
        if (QTableWidgetItem* item = ext->item(r, 0))
            item->setCheckState(row.ticked ? Qt::Checked : Qt::Unchecked);
        if (QTableWidgetItem* item = ext->item(r, 1)) item->setText(Qs(row.cmd));
        if (QTableWidgetItem* item = ext->item(r, 2)) item->setText(Qs(row.name));
        extProtocol_[k]->setCurrentText(Qs(row.protocol));
        extRadix_[k]->setCurrentText(Qs(row.radix));
    }
    modeCheck_->setChecked(controls.modeTicked == 1);
    saveRestore_->setChecked(controls.saveAndRestore == 1);
    enablePec_->setChecked(controls.enablePec == 1);
    disableLog_->setChecked(controls.disableLog == 1);
    saveAs_->setChecked(controls.saveAs == 1);
    contiGpib_->setChecked(controls.contiGpib == 1);
    enableMail_->setChecked(controls.enableMail == 1);
    waitComp_->setChecked(controls.waitComp == 1);
    interval_->setText(Qs(controls.interval));
    // Clearing and refilling the list raises currentIndexChanged, which syncing_ keeps out of the
    // controls.
    sequences_->clear();
    for (const ST_SEQUENCE_INFO& s : engine_.Sequences()) sequences_->addItem(Qs(s.name));
    // Restores the stored sequence only when the list is not empty.
    if (!engine_.Sequences().empty()) sequences_->setCurrentIndex(controls.sequence);
    syncing_ = false;
}

void CSbdcView::StateChanged() {
    if (start_ == nullptr) return;
    const SBDC_BUTTONS& b = engine_.Buttons();
    start_->setEnabled(b.start == 1);
    stop_->setEnabled(b.stop == 1);
    getData_->setEnabled(b.getData == 1);
    logReset_->setEnabled(b.logReset == 1);
    saveAs_->setEnabled(b.saveAs == 1);
    exec_->setEnabled(b.exec == 1);
    enablePec_->setEnabled(b.pec == 1);
    sequences_->setEnabled(!engine_.Sequences().empty());
    // Restarts the tick only when it is stopped or its interval changed, so repeated StateChanged
    // calls while running leave the countdown alone.
    if (engine_.TimerRunning()) {
        const int ms = int(engine_.TimerInterval());
        if (!tickTimer_->isActive() || tickTimer_->interval() != ms) tickTimer_->start(ms);
    } else {
        tickTimer_->stop();
    }
    // The poll shows the texts of a mail sent on the post's thread.
    if (gpibTimer_ != nullptr && engine_.MailPending() && !gpibTimer_->isActive())
        gpibTimer_->start(CSbdcEngine::kGpibPollMs);
}

// The result stays visible until the engine handles the 3-second TIMER_RESULT expiry.
void CSbdcView::ShowResult(const std::string& text) {
    result_->setText(Qs(text));
    result_->setVisible(true);
    resultTimer_->start(3000);
}

void CSbdcView::HideResult() { result_->setVisible(false); }

// Clears both the selection and the current item in all four grids.
void CSbdcView::RemoveGridFocus() {
    for (QTableWidget* g : grids_)
        if (g != nullptr) {
            g->clearSelection();
            g->setCurrentItem(nullptr);
        }
}

// Needs the application object for the colours; the legend labels must already exist.
void CSbdcView::RepaintColors() {
    if (!TheAppAlive()) return;
    const uint32_t colors[4] = {theApp.bitColorOn, theApp.bitColorOff, theApp.bitColorError,
                                theApp.bitColorReserved};
    for (int k = 0; k < 4; ++k) {
        if (legend_[k] == nullptr) continue;
        QPalette p = legend_[k]->palette();
        p.setColor(QPalette::Window, ColorRefToQColor(colors[k]));
        legend_[k]->setPalette(p);
    }
}

// ---------------------------------------------------------------------------------------------------------
// GPIB

// The library asks every listed meter who it is: that runs on a worker, and the GPIB poll goes on with
// the dialog once the list is there.
void CSbdcView::OnBnClickedButtonGpibSetting() {
    CSbdcGpib& gpib = engine_.Gpib();
    // Returns while no GPIB is present or a listing is still running; the future stays valid until
    // get().
    if (!gpib.Present() || gpibListing_.valid()) return;
    gpibSetting_->setEnabled(false);
    // std::async decay-copies its arguments, so the worker lists from its own copies of the
    // entries and settings.
    gpibListing_ = std::async(std::launch::async, &ListInstruments, gpib.Entries(), gpib.Settings());
    if (!gpibTimer_->isActive()) gpibTimer_->start(CSbdcEngine::kGpibPollMs);
}

void CSbdcView::OnGpibTimer() {
    // wait_for(0) never blocks. get() then leaves the future invalid, which allows the next
    // Setting click.
    if (gpibListing_.valid() && gpibListing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        CSbdcGpib& gpib = engine_.Gpib();
        GPIB_LISTING listing = gpibListing_.get();
        gpibSetting_->setEnabled(true);
        // FinishSetting receives a callback that opens the modal dialog on the info it passes; OK
        // in the dialog writes into that info.
        gpib.FinishSetting(std::move(listing), [this, &gpib](ST_GPIB_CTRL_INFO& info) {
            CSbdcGpibSettingDlg dialog(info, gpib.Entries(), this, gpib.MissingText());
            dialog.exec();
        });
        SetGpibStatus(gpib.StatusText());
    }
    // The engine's GPIB step runs on every poll, whether or not a listing finished.
    engine_.OnTimer(CSbdcEngine::TIMER_GPIB);
}

void CSbdcView::SetGpibStatus(const std::string& text) {
    if (gpibStatus_ != nullptr) gpibStatus_->setText(Qs(text));
}

// ---------------------------------------------------------------------------------------------------------
// Inside a tick

// The tick reads on the window's thread: between its transactions the window answers (a few times a
// second at most), so Stop takes effect before the next transaction and a slow bus never freezes it. The
// buttons that start device work find the engine busy; the frame cannot close under the tick.
void CSbdcView::BetweenTransactions() {
    // Events are processed at most once per 20 ms. Calls at 0, 5 and 25 ms process events at 0 and
    // 25.
    constexpr auto kAnswerEvery = std::chrono::milliseconds(20);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAnswer_ < kAnswerEvery) return;
    lastAnswer_ = now;
    QCoreApplication::processEvents();
}

void CSbdcView::closeEvent(QCloseEvent* event) {
    // Ignoring the close while the engine is busy keeps the window open.
    if (engine_.Busy()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
