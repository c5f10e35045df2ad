#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QMessageBox::StandardButtons ToQt(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return QMessageBox::Ok;
        case Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case Buttons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(Icon icon) {
    switch (icon) {
        case Icon::None:
            return QMessageBox::NoIcon;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

Answer FromQt(int button, Buttons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Retry:
            return Answer::Retry;
        default:
            return Refusal(buttons);  // closed by Escape or the window manager
    }
}

}  // namespace

QStringList QtUi::NameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << Q(p);
        // The tool's filter names mostly show their patterns already ("Text File(*.txt)"); the dialog
        // reads the patterns from the last parentheses, so they are added only where they are not there.
        const QString tail = "(" + patterns.join(' ') + ")";
        const QString name = Q(f.description);
        names << (name.endsWith(tail) ? name : name + " " + tail);
    }
    return names;
}

namespace {

// The detail list as wide as its columns, so Size, Type and Date show whole beside the names.
void ShowWholeColumns(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) return;
    QHeaderView* header = list->header();
    int width = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
        width += header->sectionSize(c);
    }
    list->setMinimumWidth(width);
}

// The dialog itself (not the desktop's), so the chosen filter can be read back whatever the platform.
FileChoice RunFileDialog(const FileDialog& d, bool save) {
    QFileDialog dialog(QApplication::activeWindow(), Q(d.title), Q(d.initial));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save         ? QFileDialog::AnyFile
                       : d.multiple ? QFileDialog::ExistingFiles
                                    : QFileDialog::ExistingFile);
    const QStringList names = QtUi::NameFilters(d.filters);
    if (!names.isEmpty()) dialog.setNameFilters(names);
    if (d.preselected < size_t(names.size())) dialog.selectNameFilter(names[qsizetype(d.preselected)]);
    ShowWholeColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {.path = {}, .filter = d.preselected};
    const qsizetype chosen = names.indexOf(dialog.selectedNameFilter());
    FileChoice choice{.path = dialog.selectedFiles().front().toStdString(),
                      .filter = chosen < 0 ? d.preselected : size_t(chosen)};
    for (const QString& f : dialog.selectedFiles()) choice.paths.push_back(f.toStdString());
    return choice;
}

// The rows as a table under the text; the take button works once a row is selected. Closed by Escape or the
// window manager, it takes none.
std::optional<size_t> RunChoice(const Choice& c) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("choiceDialog"));
    dialog.setWindowTitle(Q(c.caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(Q(c.text), &dialog);
    text->setTextFormat(Qt::PlainText);  // device texts may hold '<'
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* table = new QTableWidget(int(c.rows.size()), int(c.columns.size()), &dialog);
    table->setObjectName(QStringLiteral("choiceTable"));
    QStringList headings;
    for (const std::string& h : c.columns) headings << Q(h);
    table->setHorizontalHeaderLabels(headings);
    for (size_t r = 0; r < c.rows.size(); ++r)
        for (size_t col = 0; col < c.rows[r].size() && col < c.columns.size(); ++col)
            table->setItem(int(r), int(col), new QTableWidgetItem(Q(c.rows[r][col])));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* take = buttons->addButton(Q(c.take), QDialogButtonBox::AcceptRole);
    take->setObjectName(QStringLiteral("choiceTake"));
    take->setEnabled(false);
    QPushButton* none = buttons->addButton(Q(c.none), QDialogButtonBox::RejectRole);
    none->setObjectName(QStringLiteral("choiceNone"));
    none->setDefault(true);
    QObject::connect(table, &QTableWidget::itemSelectionChanged, &dialog,
                     [table, take] { take->setEnabled(!table->selectedItems().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // As wide as the columns and as high as the rows (a long list scrolls), so no empty area floats below.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    for (int col = 0; col < table->columnCount(); ++col) width += table->columnWidth(col);
    int height = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < table->rowCount(); ++r) height += table->rowHeight(r);
    table->setMinimumHeight(std::min(height, 360));
    if (height <= 360) table->setMaximumHeight(height);
    dialog.resize(std::min(std::max(width + 40, 640), 1400), dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted || table->selectionModel()->selectedRows().isEmpty())
        return std::nullopt;
    return size_t(table->selectionModel()->selectedRows().front().row());
}

}  // namespace

QtUi::QtUi(QObject* parent) : QObject(parent) {}

template <class F>
auto QtUi::OnGuiThread(F f) -> decltype(f()) {
    if (QThread::currentThread() == thread()) return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

Answer QtUi::MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    return OnGuiThread([&] {
        QMessageBox box(ToQt(icon), Q(caption), Q(text), ToQt(buttons), QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);  // device texts may hold '<'
        return FromQt(box.exec(), buttons);
    });
}

FileChoice QtUi::OpenFile(const FileDialog& dialog) {
    return OnGuiThread([&] { return RunFileDialog(dialog, false); });
}

FileChoice QtUi::SaveFile(const FileDialog& dialog) {
    return OnGuiThread([&] { return RunFileDialog(dialog, true); });
}

std::string QtUi::GetFolderName(const std::string& title, const std::string& initial) {
    return OnGuiThread([&] {
        return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title), Q(initial))
            .toStdString();
    });
}

std::string QtUi::ClipboardText() {
    return OnGuiThread([] { return QGuiApplication::clipboard()->text().toStdString(); });
}

std::optional<size_t> QtUi::Choose(const Choice& choice) {
    return OnGuiThread([&] { return RunChoice(choice); });
}

void QtUi::SetClipboardText(const std::string& text) {
    OnGuiThread([&] {
        QGuiApplication::clipboard()->setText(Q(text));
        return 0;
    });
}

}  // namespace platform
