/*
 * Fills the Target Select lists from XmlFile and turns the user's pick into the store's selection
 * through ApplyTargetSelection. Rows are appended in record order and capped at XML_FILE_MAX, so a
 * row number is the index into MemBinInfo or MemCsvInfo. Selection signals keep the two lists
 * exclusive, so at most one of the two rows handed over is other than -1. Because reject() does
 * nothing, OK, a double-click and Cancel end the dialog through done().
 */
#include "app/config/qt/XmlSelUserDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/config/TargetConfig.h"

namespace {

QTableWidget* MakeList(QWidget* parent, const char* objectName, const char* title) {
    auto* list = new QTableWidget(0, 1, parent);
    list->setObjectName(objectName);
    list->setHorizontalHeaderLabels({QString::fromLatin1(title)});
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setSectionsClickable(false);
    return list;
}

// Appending at the end keeps row numbers equal to the loop index, which ApplyTargetSelection reads
// as a record index.
void AddRow(QTableWidget* list, const std::string& text) {
    const int row = list->rowCount();
    list->insertRow(row);
    list->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(text)));
}

// With SingleSelection and a single column, the first selected item is the only one; -1 stands for
// an empty selection.
int SelectedRow(const QTableWidget* list) {
    const QList<QTableWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

}  // namespace

CXmlSelUserDlg::CXmlSelUserDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CXmlSelUserDlg");
    setWindowTitle("Target Select");
    // No Close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    targetList_ = MakeList(this, "targetList", "Select Target");
    userList_ = MakeList(this, "userList", "Made by User");
    // The count is also bounded by XML_FILE_MAX, so a count larger than the record arrays never
    // reads past them.
    for (int i = 0; i < XmlFile.MemBinNum && i < XML_FILE_MAX; ++i)
        AddRow(targetList_, TargetRowText(XmlFile.MemBinInfo[i]));
    for (int i = 0; i < XmlFile.MemCsvNum && i < XML_FILE_MAX; ++i)
        AddRow(userList_, UserRowText(XmlFile.MemCsvInfo[i]));

    alwaysSelect_ = new QCheckBox("Always select", this);
    alwaysSelect_->setObjectName("alwaysSelect");
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("okButton");
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("cancelButton");
    cancelButton_->setAutoDefault(false);

    auto* lists = new QHBoxLayout;
    lists->addWidget(targetList_, 3);
    lists->addWidget(userList_, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(alwaysSelect_);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    resize(640, 360);

    // A row chosen in one list is the only choice: the other list lets go of its row.
    connect(targetList_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!targetList_->selectedItems().isEmpty()) userList_->clearSelection();
    });
    connect(userList_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!userList_->selectedItems().isEmpty()) targetList_->clearSelection();
    });
    connect(targetList_, &QTableWidget::cellDoubleClicked, this, [this] { OnOK(); });
    connect(userList_, &QTableWidget::cellDoubleClicked, this, [this] { OnOK(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCancel(); });

    // Preselecting the first memory row lets an immediate OK take the first memory definition.
    // When the memory list is empty, nothing is selected, and OK ends as Rejected unless a user
    // row is picked.
    if (targetList_->rowCount() > 0) {
        targetList_->setCurrentCell(0, 0);
        targetList_->selectRow(0);
    }
    targetList_->setFocus();
}

void CXmlSelUserDlg::OnOK() {
    const int chosen =
        ApplyTargetSelection(SelectedRow(targetList_), SelectedRow(userList_), alwaysSelect_->isChecked());
    // done() is called directly because reject() is overridden to do nothing. A 0 from
    // ApplyTargetSelection (no row selected) ends the dialog the same way as Cancel.
    done(chosen ? QDialog::Accepted : QDialog::Rejected);
}

// Calls done() rather than reject(), since the overridden reject() would leave the dialog open.
void CXmlSelUserDlg::OnCancel() { done(QDialog::Rejected); }

// The caller gets only accepted or not; the chosen row has already been written to the selection
// fields by OnOK.
bool RunTargetSelectDialog(QWidget* parent) {
    CXmlSelUserDlg dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}
