#pragma once
// COperationStatusView: the gauge's operation mode and failure reason, read when the view opens and on Read.
#include <QWidget>

#include "monitor/OperationStatusDoc.h"

class QLineEdit;

class COperationStatusView : public QWidget {
    Q_OBJECT
  public:
    explicit COperationStatusView(QWidget* parent = nullptr);

    void OnBnClickedButtonRead();
    COperationStatusDoc& Doc() { return doc_; }

  private:
    COperationStatusDoc doc_;
    QLineEdit* mode_ = nullptr;
    QLineEdit* reason_ = nullptr;
};
