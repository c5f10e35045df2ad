#pragma once
// CSealView: unseal with an eight-digit key, seal, and read the seal status.
#include <QWidget>

#include "monitor/SealDoc.h"

class QLineEdit;
class QPushButton;

class CSealView : public QWidget {
    Q_OBJECT
  public:
    explicit CSealView(QWidget* parent = nullptr);

    void OnClickedButtonUnseal();
    void OnClickedButtonSeal();
    void OnClickedButtonReadStatus();
    CSealDoc& Doc() { return doc_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowStatus();

    CSealDoc doc_;
    QLineEdit* key_ = nullptr;
    QLineEdit* status_ = nullptr;
};
