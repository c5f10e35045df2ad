/*
 * Builds two dialogs of the main frame: a list of the visible MDI sub-windows, and a toolbar
 * editor. The window dialog keeps a list widget and a vector of QPointer in step, so row i of the
 * list is windows_[i]. Fill rebuilds both after any change, and UpdateButtons follows the
 * selection. The toolbar dialog builds two checkable lists of the toolbar's commands, each item
 * carrying its command id under Qt::UserRole. OK turns the first list's checks into the toolbar's
 * hidden set, while New Toolbar builds a toolbar at once from the second list and a name.
 */
#include "app/shell/FrameDialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "app/shell/Artwork.h"
#include "app/shell/MainFrame.h"
#include "app/shell/ShellIds.h"
#include "platform/qt/WindowFit.h"

// ---- CWindowManagerDlg ----

CWindowManagerDlg::CWindowManagerDlg(QMdiArea* mdi, QWidget* parent) : QDialog(parent), mdi_(mdi) {
    setObjectName(QStringLiteral("windowManager"));
    setWindowTitle(QStringLiteral("Windows"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list_windows"));
    // Extended selection lets Close act on several rows at once, while Activate only uses the
    // current row.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    activate_ = new QPushButton(QStringLiteral("&Activate"), this);
    activate_->setObjectName(QStringLiteral("button_activate"));
    close_ = new QPushButton(QStringLiteral("&Close Window(s)"), this);
    close_->setObjectName(QStringLiteral("button_close"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button_ok"));
    // As the default button, OK is the one pressed when Enter is hit in the dialog.
    ok->setDefault(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, activate_, close_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(activate_, &QPushButton::clicked, this, &CWindowManagerDlg::OnActivate);
    connect(close_, &QPushButton::clicked, this, &CWindowManagerDlg::OnCloseWindows);
    connect(list_, &QListWidget::itemDoubleClicked, this, &CWindowManagerDlg::OnActivate);
    // Both signals are needed because the current row can move without the selection changing.
    // Activate depends on the current row, and Close depends on the selection.
    connect(list_, &QListWidget::itemSelectionChanged, this, &CWindowManagerDlg::UpdateButtons);
    connect(list_, &QListWidget::currentRowChanged, this, &CWindowManagerDlg::UpdateButtons);
    // Fill runs last, once every button exists, because it ends by calling UpdateButtons.
    Fill();
}

// Clears and refills the list and windows_ together, skipping the same hidden windows in both, so
// their rows keep matching. The active sub-window becomes current; otherwise row 0 does. For
// example, three windows with none active make row 0 current. With no windows, the row stays -1
// and both buttons are disabled.
void CWindowManagerDlg::Fill() {
    list_->clear();
    windows_.clear();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (w->isHidden()) continue;  // closed, waiting to be deleted
        windows_.emplace_back(w);
        auto* item = new QListWidgetItem(w->windowTitle(), list_);
        if (w == mdi_->activeSubWindow()) list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    if (list_->currentRow() < 0 && list_->count() > 0)
        list_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    FitListWidthToItems(list_);
    UpdateButtons();
}

void CWindowManagerDlg::UpdateButtons() {
    // Activate needs a current row, while Close needs at least one selected row.
    activate_->setEnabled(list_->currentRow() >= 0);
    close_->setEnabled(!list_->selectedItems().isEmpty());
}

// Serves both the button and a double click. The bounds check covers row -1 and any mismatch with
// windows_. If the QPointer has become null because the window was deleted after Fill, the list is
// refreshed and the dialog stays open instead of activating anything.
void CWindowManagerDlg::OnActivate() {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(windows_.size())) return;
    if (QMdiSubWindow* w = windows_[row]) {
        mdi_->setActiveSubWindow(w);
        accept();
    } else {
        Fill();  // the window went away meanwhile
    }
}

// Reads every selected row into QPointers before closing anything, so the row-to-window mapping is
// used while it still matches. The null check skips windows already gone. Fill then lists whatever
// stayed open, and the dialog does not end.
void CWindowManagerDlg::OnCloseWindows() {
    std::vector<QPointer<QMdiSubWindow>> chosen;
    for (QListWidgetItem* item : list_->selectedItems()) chosen.push_back(windows_[list_->row(item)]);
    for (const QPointer<QMdiSubWindow>& w : chosen)
        if (w) w->close();
    Fill();
}

// ---- CToolbarCustomizeDlg ----

namespace {

// Makes one checkable item per command id, in the order given, and stores the id under
// Qt::UserRole so CheckedCommands and OnOK can read it back. The toolbar is only asked about a
// button when checkShown is true; otherwise every item starts unchecked.
QListWidget* CommandList(const std::vector<int>& commands, const CMyToolBar* bar, bool checkShown,
                         const QString& name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    for (int id : commands) {
        auto* item = new QListWidgetItem(ToolbarIcon(id, false), QString::fromUtf8(CommandPrompt(id)), list);
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(checkShown && bar->IsButtonShown(id) ? Qt::Checked : Qt::Unchecked);
    }
    FitListWidthToItems(list);
    return list;
}

}  // namespace

CToolbarCustomizeDlg::CToolbarCustomizeDlg(CMainFrame* frame) : QDialog(frame), frame_(frame) {
    setObjectName(QStringLiteral("toolbarCustomize"));
    setWindowTitle(QStringLiteral("Customize"));
    const CMyToolBar* bar = frame->ToolBar();
    // Both lists come from this one vector, so they hold the same ids in the same order.
    const std::vector<int> commands = bar->Buttons();

    buttons_ = CommandList(commands, bar, true, QStringLiteral("list_buttons"), this);
    auto* shown =
        new QGroupBox(QStringLiteral("Buttons of the toolbar \"%1\"").arg(bar->windowTitle()), this);
    (new QVBoxLayout(shown))->addWidget(buttons_);

    auto* created = new QGroupBox(QStringLiteral("New toolbar"), this);
    name_ = new QLineEdit(created);
    name_->setObjectName(QStringLiteral("edit_toolbarName"));
    // Limits the new toolbar's name to 63 characters.
    name_->setMaxLength(63);
    newCommands_ = CommandList(commands, bar, false, QStringLiteral("list_newCommands"), created);
    create_ = new QPushButton(QStringLiteral("&New Toolbar"), created);
    create_->setObjectName(QStringLiteral("button_newToolbar"));
    auto* createLayout = new QVBoxLayout(created);
    createLayout->addWidget(new QLabel(QStringLiteral("Toolbar name:"), created));
    createLayout->addWidget(name_);
    createLayout->addWidget(newCommands_);
    createLayout->addWidget(create_);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* lists = new QHBoxLayout;
    lists->addWidget(shown);
    lists->addWidget(created);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(box);

    connect(box, &QDialogButtonBox::accepted, this, &CToolbarCustomizeDlg::OnOK);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &CToolbarCustomizeDlg::OnNewToolbar);
    connect(name_, &QLineEdit::textChanged, this, &CToolbarCustomizeDlg::UpdateNewButton);
    // itemChanged fires when a check box is toggled, so the New Toolbar button follows the checks
    // as well as the name.
    connect(newCommands_, &QListWidget::itemChanged, this, &CToolbarCustomizeDlg::UpdateNewButton);
    // Runs once at the start with an empty name and nothing checked, which leaves New Toolbar
    // disabled.
    UpdateNewButton();
}

// Returns the ids of the checked items in list order; the result is empty when nothing is checked.
std::vector<int> CToolbarCustomizeDlg::CheckedCommands(const QListWidget* list) const {
    std::vector<int> commands;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            commands.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return commands;
}

void CToolbarCustomizeDlg::UpdateNewButton() {
    // Trimming makes a name of only spaces count as blank.
    create_->setEnabled(!name_->text().trimmed().isEmpty() && !CheckedCommands(newCommands_).empty());
}

void CToolbarCustomizeDlg::OnOK() {
    // Buttons hidden earlier that the current configuration does not offer stay hidden.
    std::set<int> hidden = frame_->ToolBar()->HiddenButtons();
    for (int i = 0; i < buttons_->count(); ++i) {
        const int id = buttons_->item(i)->data(Qt::UserRole).toInt();
        if (buttons_->item(i)->checkState() == Qt::Checked)
            hidden.erase(id);
        else
            hidden.insert(id);
    }
    frame_->ToolBar()->SetHiddenButtons(hidden);
    accept();
}

QToolBar* CToolbarCustomizeDlg::OnNewToolbar() {
    // Repeats UpdateNewButton's rule, so a direct call with a blank name or no checked command
    // returns null and creates nothing.
    if (!create_->isEnabled()) return nullptr;
    QToolBar* bar = frame_->CreateUserToolbar(name_->text().trimmed(), CheckedCommands(newCommands_));
    // Clearing the name and the checks fires textChanged and itemChanged, which disables the
    // button again until new input arrives.
    name_->clear();
    for (int i = 0; i < newCommands_->count(); ++i) newCommands_->item(i)->setCheckState(Qt::Unchecked);
    return bar;
}
