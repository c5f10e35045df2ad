#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/qt/WindowFit.h"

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

// The widths of columns that want natural widths (at least their headings' floor) within room: the widest
// are cut to one level, so their text wraps, while no column is cut below its heading.
std::vector<int> ShareWidth(const std::vector<int>& natural, const std::vector<int>& floor, int room) {
    auto widths = [&](int level) {
        std::vector<int> w(natural.size());
        for (size_t c = 0; c < natural.size(); ++c) w[c] = std::min(natural[c], std::max(level, floor[c]));
        return w;
    };
    auto sum = [](const std::vector<int>& w) { return std::accumulate(w.begin(), w.end(), 0); };
    int low = 0, high = natural.empty() ? 0 : *std::max_element(natural.begin(), natural.end());
    while (low < high) {  // the highest level whose widths fit
        const int mid = (low + high + 1) / 2;
        if (sum(widths(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return widths(low);
}

// What a cell's text needs beside it: the item view's margin on either side.
int CellMargins(const QTableWidget& table) {
    return 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
}

// The width of a column's longest word, which no wrap can break, with the cell's margins.
int LongestWord(const QTableWidget& table, int col) {
    const QFontMetrics metrics(table.font());
    int widest = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        if (const QTableWidgetItem* item = table.item(r, col))
            for (const QString& word : item->text().split(' ', Qt::SkipEmptyParts))
                widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest + CellMargins(table);
}

// The table as wide as its columns and as high as its rows, within the screen: where the columns' text is
// wider than the screen takes, the widest columns wrap their text (every heading stays whole, no horizontal
// scroll bar, no word cut), and the rows take what height their text needs; only rows beyond the screen's
// height scroll.
void FitChoice(QDialog& dialog, QLabel& text, QTableWidget& table) {
    const QScreen* screen = dialog.screen() != nullptr ? dialog.screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen->availableGeometry();
    const QMargins margins = dialog.layout()->contentsMargins();
    const int sides = margins.left() + margins.right();
    const int frame = 2 * table.frameWidth(), scroll = table.verticalScrollBar()->sizeHint().width();
    constexpr int kBorders = 16;  // what a window manager's frame takes beside and below a window
    const int maxWidth = avail.width() - kBorders;
    QHeaderView* header = table.horizontalHeader();
    table.resizeColumnsToContents();  // each column as wide as its widest cell or its heading
    std::vector<int> natural, floor;
    for (int col = 0; col < table.columnCount(); ++col) {
        natural.push_back(table.columnWidth(col));
        floor.push_back(std::max(header->sectionSizeHint(col), LongestWord(table, col)));
    }
    const std::vector<int> widths = ShareWidth(natural, floor, maxWidth - sides - frame - scroll);
    for (int col = 0; col < table.columnCount(); ++col) table.setColumnWidth(col, widths[size_t(col)]);
    table.resizeRowsToContents();
    const int tableWidth = std::accumulate(widths.begin(), widths.end(), 0) + frame + scroll;
    const int width = std::min(std::max(tableWidth + sides, 640), maxWidth);
    int rows = frame + header->sizeHint().height();
    for (int r = 0; r < table.rowCount(); ++r) rows += table.rowHeight(r);
    // What the text, the buttons and the spacing take of the height the screen gives.
    const int spacing = dialog.layout()->spacing();
    const int others = margins.top() + margins.bottom() + text.heightForWidth(width - sides) +
                       dialog.findChild<QDialogButtonBox*>()->sizeHint().height() + 2 * spacing;
    const int room = avail.height() - TitleBarHeight(&dialog) - kBorders - others;
    table.setMinimumHeight(std::min(rows, room));
    table.setMaximumHeight(std::min(rows, room));
    dialog.resize(width, others + std::min(rows, room));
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
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    table->verticalHeader()->setVisible(false);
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
    FitChoice(dialog, *text, *table);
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
