#pragma once
// CLifeTimeView: the lifetime items in two grids side by side, read from RAM or from the data flash.
#include <QWidget>

#include "history/lifetime/LifeTimeDoc.h"

class QTableWidget;
class QTableWidgetItem;

class CLifeTimeView : public QWidget, private ILifeTimeSink {
    Q_OBJECT
  public:
    explicit CLifeTimeView(QWidget* parent = nullptr);
    void OnClickedButtonReadRAM() { doc_.GetLifeTimeData(READ_AREA_RAM, *this); }
    void OnClickedReadFlash() { doc_.GetLifeTimeData(READ_AREA_FLASH, *this); }
    CLifeTimeDoc& Doc() { return doc_; }

  private:
    void ShowLifeTime(const std::vector<std::string>& values) override;
    QTableWidgetItem* ValueCell(int item);

    CLifeTimeDoc doc_;
    QTableWidget* left_ = nullptr;
    QTableWidget* right_ = nullptr;
};

QWidget* CreateLifeTimeView(QWidget* parent);
