#pragma once
// CBlackBoxView: the black-box form. Header values, the eight fault events and the lifetime data as the
// document reports them; the scramble codes of reads and imports (Decrypt) and of exports (Encrypt).
#include <QWidget>

#include "history/blackbox/BlackBoxDoc.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CBlackBoxView : public QWidget, public IBlackBoxSink {
    Q_OBJECT
  public:
    explicit CBlackBoxView(QWidget* parent = nullptr);

    void OnBtnClickedRAM();
    void OnBtnClickedDataFlash();
    void OnBtnAnalyze();
    void OnBtnClickedImport();
    void OnBtnClickedExport();
    void OnBtnDecrypt();
    void OnBtnEncrypt();
    void Show(const BbScreen& screen) override;
    CBlackBoxDoc& Doc() { return doc_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildHeader();
    QWidget* BuildCodes();
    void BuildEventGrid();
    void BuildLifetimeGrid();
    void RemoveGridFocus();
    BbCodes Codes(bool decrypt) const;
    void EnableButtons(bool enabled);

    CBlackBoxDoc doc_;
    QLineEdit* ppid_ = nullptr;
    QLineEdit* manufacturerData_ = nullptr;
    QLineEdit* currentPacket_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QLineEdit* check_ = nullptr;
    QTableWidget* events_ = nullptr;
    QTableWidget* lifetime_ = nullptr;
    QCheckBox* decrypt_ = nullptr;
    QCheckBox* encrypt_ = nullptr;
    QLineEdit* codes_[4] = {};  // import 1, 2, export 1, 2
    QLabel* codeLabels_[4] = {};
    std::vector<QPushButton*> buttons_;
};

// For the shell's view table.
QWidget* CreateBlackBoxView(QWidget* parent);
