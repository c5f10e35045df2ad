#pragma once
// CBitDetail: the bit-detail dialog (dialog 504). A value as 8 or 16 named bit cells coloured by state; a
// click toggles a bit, "Save" writes the value back into the caller's text.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "memory/BitDetail.h"

class CBitDetail : public QDialog {
    Q_OBJECT
  public:
    explicit CBitDetail(const ST_BIT_INFO& info, QWidget* parent = nullptr);

    void BitSel(int bit);
    void OnBnClickedSave();

    CBitDetailModel& Model() { return model_; }
    QLabel* BitCell(int bit) const { return cells_[bit]; }
    QPushButton* SaveButton() const { return save_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Paint(int bit);

    CBitDetailModel model_;
    QLabel* cells_[MEM_BITS] = {};
    QLabel* msb_ = nullptr;
    QPushButton* save_ = nullptr;
};
