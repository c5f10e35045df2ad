#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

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

// "S-record files (*.mot *.srec);;All files (*)"
QString FilterText(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << Q(p);
        parts << Q(f.description) + " (" + patterns.join(' ') + ")";
    }
    return parts.join(";;");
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

std::string QtUi::GetOpenFileName(const std::string& title, const std::string& initial,
                                  const std::vector<FileFilter>& filters) {
    return OnGuiThread([&] {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(title), Q(initial),
                                            FilterText(filters))
            .toStdString();
    });
}

std::string QtUi::GetSaveFileName(const std::string& title, const std::string& initial,
                                  const std::vector<FileFilter>& filters) {
    return OnGuiThread([&] {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), Q(title), Q(initial),
                                            FilterText(filters))
            .toStdString();
    });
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

void QtUi::SetClipboardText(const std::string& text) {
    OnGuiThread([&] {
        QGuiApplication::clipboard()->setText(Q(text));
        return 0;
    });
}

}  // namespace platform
