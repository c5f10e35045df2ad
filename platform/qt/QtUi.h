#pragma once
// The user interface door of the Qt application: message boxes, file dialogs and the clipboard.
// Construct it on the interface thread after the QApplication. A call from a worker thread is carried
// out on the interface thread (the worker waits for the answer there), so workers never touch widgets;
// the interface thread must therefore never block on a worker that may ask (views poll, never join).
#include <QObject>
#include <QStringList>

#include "platform/Ui.h"

namespace platform {

class QtUi : public QObject, public Ui {
    Q_OBJECT
  public:
    explicit QtUi(QObject* parent = nullptr);

    Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                      Icon icon) override;
    FileChoice OpenFile(const FileDialog& dialog) override;
    FileChoice SaveFile(const FileDialog& dialog) override;
    std::string GetFolderName(const std::string& title, const std::string& initial) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    std::optional<size_t> Choose(const Choice& choice) override;

    // The dialog's name filters: each filter's description, with its patterns added in parentheses
    // unless it already ends with them.
    static QStringList NameFilters(const std::vector<FileFilter>& filters);

  private:
    template <class F>
    auto OnGuiThread(F f) -> decltype(f());
};

}  // namespace platform
