#pragma once
// CPfLogView: the raw and the decoded grid of the PF log and its "Read" button.
#include <QWidget>

#include "history/pflog/PfLogDoc.h"

class QTableWidget;

class CPfLogView : public QWidget, private IPfLogSink {
    Q_OBJECT
  public:
    explicit CPfLogView(QWidget* parent = nullptr);
    void OnBnReadPfLog();
    CPfLogDoc& Doc() { return doc_; }

  private:
    void ShowPfLog(const PFLOG_GRIDS& grids) override;

    CPfLogDoc doc_;
    QTableWidget* hex_ = nullptr;
    QTableWidget* param_ = nullptr;
};

QWidget* CreatePfLogView(QWidget* parent);
