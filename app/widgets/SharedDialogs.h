#pragma once
// Building blocks the views share: the limited value entry, the progress box of long device operations,
// the coloured edit and the Ctrl+C/X/V handling of fields.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <functional>

#include "app/widgets/LimitValue.h"
#include "platform/Worker.h"

class QKeyEvent;

// Label "label_progress", blue progress bar "progress" 0..100 and a hidden OK button "button_progress",
// laid out in dialog, as every progress box has them.
void BuildProgressBox(QDialog* dialog, QLabel*& label, QProgressBar*& bar, QPushButton*& ok, int labelHeight);
// Progress boxes do not close on these keys.
bool IsEnterOrEscape(const QKeyEvent* event);

// Value entry with limits and unit (caption "Parameter Input"). OK accepts only a value that passes
// CheckLimitValue and copies it into the parameter's buffer; otherwise "Out of range !!" and the dialog
// stays open.
class CLimitDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CLimitDlg(ST_LIMIT_PARAM param, QWidget* parent = nullptr);
    void OnBnClickedButtonLimitOK();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ST_LIMIT_PARAM param_;
    QLineEdit* edit_;
};

// Progress box of a long operation (caption "Progress"). The caller starts its worker, polls it every
// 100 ms and writes the label and the bar; at the end it closes the box or shows the error with OK.
// Enter and Escape do not close it.
class CProgDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CProgDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetPos(int percent);
    // After an error: the text in the label and the OK button that closes the box.
    void ShowError(const QString& text);
    void OnBnClickedButtonProgress();
    QLabel* Label() const { return label_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* OkButton() const { return ok_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

  private:
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* ok_;
    bool closing_ = false;
};

// Edit field with text and background colours (COLORREF).
class CEDITwithCOL : public QLineEdit {
    Q_OBJECT
  public:
    explicit CEDITwithCOL(QWidget* parent = nullptr);
    void ChangeColor(uint32_t textColor);
    void ChangeColor2(uint32_t textColor, uint32_t backColor);
    uint32_t TextColor() const { return text_; }
    uint32_t BackColor() const { return back_; }

  private:
    void Apply();
    uint32_t text_ = 0x000000;
    uint32_t back_ = 0xFFFFFF;
};

// The views' common key handling of a field: Ctrl+C copies its text, Ctrl+X copies and empties it,
// Ctrl+V replaces it with the clipboard's text (at most 511 characters). true when the key was one of
// them (it is consumed).
bool HandleClipboardKey(QKeyEvent* event, QLineEdit* field);
