/*
 * Builds the dialogs of the Setting and Help menus on shared grid helpers, which make a fixed-size
 * table in the tool's grid style. The row height sample, the mail recipients and the configuration
 * table all reuse these helpers. On OK, the colour dialog writes its choice into the caller's
 * colour set and the row height dialog into theApp. When the save box is ticked, either one also
 * writes it to theApp.iniPath; a failed save shows a message but still closes the dialog. The mail
 * dialog keeps its own ini path and reloads it whenever the program shows it.
 */
#include "app/shell/SettingsDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "app/shell/Artwork.h"
#include "app/shell/ShellIds.h"
#include "app/widgets/QtHelpers.h"
#include "definitions/XmlFile.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

const QColor kHeaderGrey = ColorRefToQColor(0x646464);

// Rounds to nearest with halves away from zero, so 130 at scale 1.25 (162.5) gives 163.
int Scaled(int value, float scale) { return static_cast<int>(std::lround(value * scale)); }

// Only Cancel is wired here, to reject. Every caller connects accepted itself, so OK runs the
// dialog's own handler before accept. The object names let the buttons be found by name.
QDialogButtonBox* OkCancel(QDialog* dialog, bool cancel) {
    auto* box = new QDialogButtonBox(
        cancel ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Ok, dialog);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("button_ok"));
    if (cancel) {
        box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("button_cancel"));
        QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
    return box;
}

}  // namespace

// ---- Grids ----

QTableWidget* CreateGrid(int rows, int cols, QWidget* parent) {
    auto* grid = new QTableWidget(rows, cols, parent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Allows rows as low as 1 pixel, which the row height sample needs for small ratios.
    grid->verticalHeader()->setMinimumSectionSize(1);
    return grid;
}

void SetGridHeaderCell(QTableWidget* grid, int row, int col, const QString& text, const QFont& font) {
    auto* item = new QTableWidgetItem(text);
    // Enabled only: header cells can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(font);
    item->setForeground(Qt::white);
    item->setBackground(kHeaderGrey);
    item->setTextAlignment(Qt::AlignCenter);
    grid->setItem(row, col, item);
}

void SetGridCell(QTableWidget* grid, int row, int col, const QString& text, const QFont& font,
                 const QColor& textColor, bool readOnly) {
    auto* item = new QTableWidgetItem(text);
    // readOnly drops only ItemIsEditable; the cell stays selectable either way.
    item->setFlags(readOnly ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    item->setFont(font);
    item->setForeground(textColor);
    item->setBackground(Qt::white);
    grid->setItem(row, col, item);
}

void FitGridToContents(QTableWidget* grid) {
    // Sums the frame on both sides with every column width and row height. For example, frame 1,
    // columns 130 and 70 and two rows of 20 give 202 by 42, so the fixed size shows every cell.
    int width = 2 * grid->frameWidth(), height = 2 * grid->frameWidth();
    for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
    for (int r = 0; r < grid->rowCount(); ++r) height += grid->rowHeight(r);
    grid->setFixedSize(width, height);
}

// ---- CColorSetting ----

CColorSetting::CColorSetting(ST_COLOR_PARAM& colors, QWidget* parent) : QDialog(parent), colors_(colors) {
    setObjectName(QStringLiteral("colorSetting"));
    setWindowTitle(QStringLiteral("Color Setting"));
    auto* explain = new QLabel(
        QStringLiteral(
            "This setting is effective only for the following functions.\n(Bit display part only)\n"
            " - Smart Battery Data Communication\n - Memory Access"),
        this);
    explain->setObjectName(QStringLiteral("label_explain"));
    explain->setFont(ScaledFont(14, 400));
    const QFont big = ScaledFont(20, 700);
    const char* names[4] = {"ON", "OFF", "ERROR", "RESERVED"};
    // current lists the colours in the same order as names, so index i pairs a label, a combo box
    // and one field of colors.
    const uint32_t current[4] = {colors.ON, colors.OFF, colors.ERROR, colors.RESERVED};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        const QString lower = QString::fromLatin1(names[i]).toLower();
        labels_[i] = new QLabel(QString::fromLatin1(names[i]), this);
        labels_[i]->setObjectName(QStringLiteral("label_") + lower);
        labels_[i]->setFont(big);
        labels_[i]->setAlignment(Qt::AlignCenter);
        labels_[i]->setAutoFillBackground(true);
        labels_[i]->setMinimumWidth(150);
        combos_[i] = new QComboBox(this);
        combos_[i]->setObjectName(QStringLiteral("combo_") + lower);
        combos_[i]->setFont(big);
        // Every combo box lists kColorChoices in table order, so a combo index is also an index
        // into kColorChoices, which Repaint and OnOK rely on.
        for (const COLOR_CHOICE& choice : kColorChoices)
            combos_[i]->addItem(QString::fromLatin1(choice.name));
        // If the index is -1, the box shows no selection. Repaint then uses the dialog's window
        // colour, and OnOK leaves that field unchanged.
        combos_[i]->setCurrentIndex(ColorChoiceIndex(current[i]));
        // Any change recolours all four labels, so each label previews its combo's colour before
        // OK.
        connect(combos_[i], &QComboBox::currentIndexChanged, this, [this] { Repaint(); });
        grid->addWidget(labels_[i], i, 0);
        grid->addWidget(combos_[i], i, 1);
    }
    save_ = new QCheckBox(QStringLiteral("Save to ini file."), this);
    save_->setObjectName(QStringLiteral("check_save"));
    save_->setChecked(true);
    QDialogButtonBox* buttons = OkCancel(this, true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CColorSetting::OnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explain);
    layout->addLayout(grid);
    layout->addWidget(save_);
    layout->addWidget(buttons);
    Repaint();
}

void CColorSetting::Repaint() {
    for (int i = 0; i < 4; ++i) {
        QPalette pal = labels_[i]->palette();
        const int index = combos_[i]->currentIndex();
        // setAutoFillBackground in the constructor makes the label draw this Window colour as its
        // background.
        pal.setColor(QPalette::Window, index >= 0 ? ColorRefToQColor(kColorChoices[index].color)
                                                  : palette().color(QPalette::Window));
        labels_[i]->setPalette(pal);
    }
    update();
}

void CColorSetting::OnOK() {
    // Same order as the constructor's names and combos_, so combo i writes field i.
    uint32_t* targets[4] = {&colors_.ON, &colors_.OFF, &colors_.ERROR, &colors_.RESERVED};
    for (int i = 0; i < 4; ++i) {
        const int index = combos_[i]->currentIndex();
        // colors_ refers to the caller's struct, which must outlive the dialog; it changes here
        // even when the ini save below fails.
        if (index >= 0) *targets[i] = kColorChoices[index].color;
    }
    // A failed save is reported but the dialog still accepts, keeping the new colours in memory
    // only.
    if (save_->isChecked() && !SaveBitColors(theApp.iniPath, colors_))
        platform::Message(platform::OptionNotSavedText(theApp.iniPath));
    accept();
}

// ---- CGridFontSettingDlg ----

CGridFontSettingDlg::CGridFontSettingDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("gridFontSettingDlg"));
    setWindowTitle(QStringLiteral("Grid height setting"));
    grid_ = CreateGrid(2, 2, this);
    grid_->setObjectName(QStringLiteral("grid_sample"));
    ratio_ = new QLineEdit(Qs(FormatFontRatio(theApp.fontRatio)), this);
    ratio_->setObjectName(QStringLiteral("edit_ratio"));
    ratio_->setMaxLength(15);
    ratio_->setMaximumWidth(80);
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("button_up"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName(QStringLiteral("button_down"));
    down->setArrowType(Qt::DownArrow);
    // Both arrows go through OnSpin, which updates the text, theApp.fontRatio and the sample
    // together.
    connect(up, &QToolButton::clicked, this, [this] { OnSpin(true); });
    connect(down, &QToolButton::clicked, this, [this] { OnSpin(false); });
    save_ = new QCheckBox(QStringLiteral("Save to ini file"), this);
    save_->setObjectName(QStringLiteral("check_save"));
    save_->setChecked(true);
    QDialogButtonBox* buttons = OkCancel(this, true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGridFontSettingDlg::OnOK);

    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(up);
    spin->addWidget(down);
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(new QLabel(QStringLiteral("Ratio"), this));
    ratioRow->addWidget(ratio_);
    ratioRow->addLayout(spin);
    ratioRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(ratioRow);
    layout->addWidget(save_);
    layout->addWidget(buttons);
    BuildSampleGrid();
    up->setFocus();
}

void CGridFontSettingDlg::BuildSampleGrid() {
    const QFont header = ScaledFont(13, 700);
    const QFont cell = ScaledFont(13, 400);
    SetGridHeaderCell(grid_, 0, 0, QStringLiteral("Parameter"), header);
    SetGridHeaderCell(grid_, 0, 1, QStringLiteral("Value"), header);
    SetGridCell(grid_, 1, 0, QStringLiteral("Test Parameter"), cell);
    SetGridCell(grid_, 1, 1, QStringLiteral("123456"), cell);
    // Column widths follow theApp.widthScale only; the ratio affects row height alone.
    grid_->setColumnWidth(0, Scaled(130, theApp.widthScale));
    grid_->setColumnWidth(1, Scaled(70, theApp.widthScale));
    // Row height is 20 scaled by heightScale times fontRatio, e.g. 1.0 × 1.5 gives 30. max keeps
    // at least 1 pixel when the product rounds to 0, e.g. ratio 0.02 gives 0.4 and so 1.
    const int rowHeight = std::max(1, Scaled(20, theApp.heightScale * theApp.fontRatio));
    for (int r = 0; r < 2; ++r) grid_->setRowHeight(r, rowHeight);
    // Refitting after each rebuild resizes the sample to the new row height.
    FitGridToContents(grid_);
}

void CGridFontSettingDlg::OnSpin(bool up) {
    float current = theApp.fontRatio;
    // current is seeded with theApp.fontRatio before ParseFontRatio sees the edited text. Its
    // return value is not used, and SpinFontRatio steps from whatever current then holds.
    ParseFontRatio(Ss(ratio_->text()), current);
    const float next = SpinFontRatio(current, up);
    ratio_->setText(Qs(FormatFontRatio(next)));
    // The new ratio takes effect in theApp at once, before OK, and the sample is rebuilt with it.
    theApp.fontRatio = next;
    BuildSampleGrid();
}

void CGridFontSettingDlg::OnOK() {
    float ratio = theApp.fontRatio;
    // Text that is not accepted shows kFontRatioInvalid and returns without accept, so the dialog
    // stays open.
    if (!ParseFontRatio(Ss(ratio_->text()), ratio)) {
        platform::Message(kFontRatioInvalid);
        return;
    }
    theApp.fontRatio = ratio;
    // Stored under COMMON / FONT_RATIO in the FormatFontRatio form. If the write fails,
    // theApp.fontRatio keeps the new value and the dialog still closes.
    if (save_->isChecked() &&
        !platform::WriteProfileString(theApp.iniPath, "COMMON", "FONT_RATIO", FormatFontRatio(ratio)))
        platform::Message(platform::OptionNotSavedText(theApp.iniPath));
    accept();
}

// ---- CMailSettingDlg ----

CMailSettingDlg::CMailSettingDlg(const std::string& appFolder, QWidget* parent)
    : QDialog(parent), iniPath_(appFolder + "/" + kMailIniName) {
    setObjectName(QStringLiteral("mailSettingDlg"));
    setWindowTitle(QStringLiteral("Mail information"));
    auto* text1 =
        new QLabel(QStringLiteral("This dialog can input mail setting, and it save to ini file.\nIf you "
                                  "don't want to save to ini file, please press \"Cancel\" button."),
                   this);
    auto* text2 = new QLabel(
        QStringLiteral("\"DS Password\" is encrypted and saved  when \"OK\" button is pressed."), this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("edit_address"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edit_password"));
    // Masked and capped at 255 characters, the size the encryption callback in OnOK copies into
    // its buffer.
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(255);
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("edit_subject"));

    // Row 0 is the header. Rows 1 to kMailRecipients hold one recipient each: a read-only number
    // in column 0 and an editable address in column 1.
    recipients_ = CreateGrid(kMailRecipients + 1, 2, this);
    recipients_->setObjectName(QStringLiteral("grid_recipients"));
    recipients_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QFont header = FixedFont("MS Shell Dlg", 13, 700);
    const QFont cell = FixedFont("MS Shell Dlg", 12, 400);
    SetGridHeaderCell(recipients_, 0, 0, QStringLiteral("No"), header);
    SetGridHeaderCell(recipients_, 0, 1, QStringLiteral("Mail Address"), header);
    recipients_->setColumnWidth(0, 30);
    recipients_->setColumnWidth(1, 355);
    recipients_->setRowHeight(0, 20);
    for (int n = 1; n <= kMailRecipients; ++n) {
        SetGridCell(recipients_, n, 0, QString::number(n), cell);
        // Load and OnOK read these column 1 items by row, so each must exist before the dialog is
        // shown.
        SetGridCell(recipients_, n, 1, QString(), cell, Qt::black, false);
        recipients_->setRowHeight(n, 22);
    }
    FitGridToContents(recipients_);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Mail Address"), this), 0, 0);
    form->addWidget(address_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("DS Password"), this), 1, 0);
    form->addWidget(password_, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Subject"), this), 2, 0);
    form->addWidget(subject_, 2, 1);
    QDialogButtonBox* buttons = OkCancel(this, true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMailSettingDlg::OnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text1);
    layout->addLayout(form);
    layout->addWidget(recipients_);
    layout->addWidget(text2);
    layout->addWidget(buttons);
}

int CMailSettingDlg::GetIniName(char* out) const {
    // out must hold at least 260 bytes: up to 259 characters plus the zero. A longer path is cut
    // at 259, and the result is always 1.
    const size_t n = std::min<size_t>(iniPath_.size(), 259);
    std::memcpy(out, iniPath_.data(), n);
    out[n] = '\0';
    return 1;
}

void CMailSettingDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // The ini is therefore reread only when the program shows the dialog, and typed values survive
    // a restore.
    if (!event->spontaneous()) Load();
    QDialog::showEvent(event);
}

void CMailSettingDlg::Load() {
    const MAIL_SETTINGS s = ReadMailSettings(iniPath_);
    address_->setText(Qs(s.address));
    // The password field is emptied rather than filled from the ini, so each showing starts with
    // it blank.
    password_->clear();
    subject_->setText(Qs(s.subject));
    for (int n = 1; n <= kMailRecipients; ++n) recipients_->item(n, 1)->setText(Qs(s.recipients[n - 1]));
}

void CMailSettingDlg::OnOK() {
    MAIL_SETTINGS s;
    s.address = Ss(address_->text());
    s.password = Ss(password_->text());
    s.subject = Ss(subject_->text());
    for (int n = 1; n <= kMailRecipients; ++n) s.recipients[n - 1] = Ss(recipients_->item(n, 1)->text());
    // A non-empty result is shown as a message and the dialog stays open; an empty one accepts.
    // The lambda is the encryption callback.
    const std::string problem = SaveMailSettings(iniPath_, s, [](const std::string& plain, std::string& out) {
        using EncryptParam = int (*)(char*, char*);
        EncryptParam encrypt = theApp.MailEntry<EncryptParam>(MAIL_KTX_MAIL_EncryptParam);
        // -1 when the mail library offers no encryption entry.
        if (encrypt == nullptr) return -1;
        char in[256] = {};
        char enciphered[256] = {};
        // At most 255 bytes go into the zeroed 256-byte buffer, so the input stays
        // zero-terminated.
        std::memcpy(in, plain.data(), std::min<size_t>(plain.size(), 255));
        const int result = encrypt(in, enciphered);
        // strnlen stops at the buffer end if the output has no zero.
        out.assign(enciphered, strnlen(enciphered, sizeof enciphered));
        return result;
    });
    if (!problem.empty()) {
        platform::Message(problem);
        return;
    }
    accept();
}

// ---- CInfoDlg ----

CInfoDlg::CInfoDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("infoDlg"));
    setWindowTitle(QStringLiteral("Current configuration information"));
    const auto rows = CurrentInfoRows(XmlFile.curInfo);
    // One row per configuration entry plus the header row; an empty list gives a header-only grid.
    QTableWidget* grid = CreateGrid(static_cast<int>(rows.size()) + 1, 2, this);
    grid->setObjectName(QStringLiteral("grid_info"));
    const QFont header = ScaledFont(16, 700);
    const QFont name = ScaledFont(15, 600);
    const QFont value = ScaledFont(15, 700);
    SetGridHeaderCell(grid, 0, 0, QStringLiteral("Parameter"), header);
    SetGridHeaderCell(grid, 0, 1, QStringLiteral("Setting"), header);
    grid->setRowHeight(0, Scaled(32, theApp.heightScale));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        SetGridCell(grid, r, 0, Qs(rows[i].first), name);
        // Setting values are drawn in red, parameter names in the default black.
        SetGridCell(grid, r, 1, Qs(rows[i].second), value, Qt::red);
    }
    grid->setColumnWidth(0, Scaled(120, theApp.widthScale));
    grid->setColumnWidth(1, Scaled(100, theApp.widthScale));
    FitGridToContents(grid);
    QDialogButtonBox* buttons = OkCancel(this, false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addWidget(buttons);
}

// ---- CAboutDlg ----

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDlg"));
    setWindowTitle(QStringLiteral("Information of TVK_RAZA2"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    char version[128];
    // snprintf cuts the joined title at 127 characters plus the zero.
    std::snprintf(version, sizeof version, "%s %s", kAppTitleName, kAppTitleVersion);
    auto* versionText = new QLabel(QString::fromUtf8(version), this);
    versionText->setObjectName(QStringLiteral("label_version"));
    auto* maker = new QLabel(QStringLiteral("Copyright (C) %1").arg(QString::fromUtf8(kMakerName)), this);
    maker->setObjectName(QStringLiteral("label_maker"));
    QDialogButtonBox* buttons = OkCancel(this, false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* text = new QVBoxLayout;
    text->addWidget(versionText);
    text->addWidget(maker);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}
