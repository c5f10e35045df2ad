#pragma once
// The assistant's pages as widgets over their page models, the parameter input dialog and the pages'
// illustrations (the tool's own drawings).
#include <QDialog>
#include <QWidget>
#include <QRectF>
#include <QString>
#include <map>
#include <vector>

#include "assistant/EguiPages.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QComboBox;
class QCheckBox;
class QPushButton;
class QGroupBox;

// The parameter input dialog: accepts only a text inside the record's range.
class CEguiLimitDlg : public QDialog {
  public:
    CEguiLimitDlg(const ST_EGUI_LIMIT_PARAM& param, QWidget* parent);
    // OK and Enter: the accepted text goes into the record, or "Out of range !!" and the dialog stays.
    void OnBnClickedButtonLimitOK();
    const std::string& Text() const { return param_.text; }

  private:
    ST_EGUI_LIMIT_PARAM param_;
    QLineEdit* edit_;
};

// A page's illustration.
// A text of a page's illustration and where it was drawn.
struct DrawnText {
    QString text;
    QRectF box;
};

class CEguiDrawing : public QWidget {
  public:
    CEguiDrawing(int page, QWidget* parent);
    QSize sizeHint() const override { return {300, 220}; }
    // The texts a page's illustration draws at a size, for checking that each is whole.
    static std::vector<DrawnText> TextsOf(int page, QSize size);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int page_;
};

class CEguiPageWidget : public QWidget {
  public:
    CEguiPageWidget(CEguiPage& page, QWidget* parent);
    // Shows the model's texts, lock and colours.
    void Refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnFieldClicked(int item);
    void OnCellChanged(int row, int col);
    void OnBtnSetCalc();
    QWidget* MakeGrid();
    QWidget* MakeCalc();

    CEguiPage& page_;
    std::map<int, QLineEdit*> fields_;  // item -> field
    QTableWidget* grid_ = nullptr;
    QComboBox* mode_ = nullptr;
    QGroupBox* calcGroup_ = nullptr;
    QLineEdit* calc_[EGUI_CALC_COUNT] = {};
    QCheckBox* flags_[EGUI_FLAG_BOXES] = {};
    bool refreshing_ = false;
};
