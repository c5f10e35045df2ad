#pragma once
// CRmaView (first format) and CRmaNewView (second format, with the Snapshot grid): the RMA failure data in
// grids, the status word, read, erase, export and the escape from permanent failure.
#include <QWidget>
#include <memory>

#include "history/rma/RmaEngine.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

class CRmaView : public QWidget, private IRmaSink {
    Q_OBJECT
  public:
    explicit CRmaView(QWidget* parent = nullptr) : CRmaView(BuildRmaList(XmlFileTables()), parent) {}
    CRmaView(RMA_LIST list, QWidget* parent);

    void OnClickedButtonReadMode() { engine_.ReadMode(); }
    void OnClickedButtonEscapeFromPF() { engine_.EscapeFromPF(); }
    void OnClickedButtonReadRMA() { engine_.ReadRma(); }
    void OnClickedButtonEraseRMA() { engine_.EraseRma(); }
    void OnClickedButtonExportRMA() { engine_.ExportRma(); }
    CRmaEngine& Engine() { return engine_; }

  protected:
    static const struct ST_XML_FILE_TABLES& XmlFileTables();

  private:
    void ShowStatus(const std::string& text) override;
    void ShowValues(const RMA_VALUES& values) override;
    void ClearValues() override;

    CRmaEngine engine_;
    QTableWidget* bma_ = nullptr;
    QTableWidget* snap_ = nullptr;  // second format only
    QLineEdit* status_ = nullptr;
    QPushButton* export_ = nullptr;
};

class CRmaNewView : public CRmaView {
    Q_OBJECT
  public:
    explicit CRmaNewView(QWidget* parent = nullptr) : CRmaView(BuildRmaNewList(XmlFileTables()), parent) {}
};

QWidget* CreateRmaView(QWidget* parent);
QWidget* CreateRmaNewView(QWidget* parent);
