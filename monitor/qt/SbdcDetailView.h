#pragma once
// CSbdcDetailView: the status registers of the SBS definition field by field, refilled after every tick of
// the logger.
#include <QWidget>

#include "monitor/SbdcDetail.h"

class QTableWidget;

class CSbdcDetailView : public QWidget {
    Q_OBJECT
  public:
    explicit CSbdcDetailView(QWidget* parent = nullptr);
    ~CSbdcDetailView() override;

    // Fills every row from the logger's current raw values.
    void Fill_Grid_Detail_Form();
    CSbdcDetailDoc& Doc() { return doc_; }

  private:
    void CreateDetailGrid();

    CSbdcDetailDoc doc_;
    QTableWidget* grid_ = nullptr;
};
