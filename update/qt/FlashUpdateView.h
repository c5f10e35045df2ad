#pragma once
// CFlashUpdateView: the form of the update by area, the checksum calculator and the file encryption. It
// shows what CFlashUpdateEngine reports; the engine does the work.
#include <QWidget>
#include <map>

#include "update/FlashUpdate.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

class CFlashUpdateView : public QWidget, private IFlashUpdateSink {
    Q_OBJECT
  public:
    explicit CFlashUpdateView(QWidget* parent = nullptr);
    ~CFlashUpdateView() override;
    CFlashUpdateEngine& Engine() { return engine_; }

  protected:
    void closeEvent(class QCloseEvent* event) override;

  private:
    void ProgressOpened() override;
    void Changed() override;
    void Pull();  // control texts into the engine
    void OnBrowse();
    void OnChecksumBrowse();
    void OnEncryptBrowse();
    QWidget* BuildUpdateGroup();
    QWidget* BuildToolsGroup();

    CFlashUpdateDoc doc_;
    CFlashUpdateEngine engine_;
    std::map<TARGET_AREA, QRadioButton*> radios_;
    QLineEdit* files_ = nullptr;
    QLabel* result_ = nullptr;
    QCheckBox* pec_ = nullptr;
    QLineEdit* checksumFiles_ = nullptr;
    QLineEdit* checksumResult_ = nullptr;
    QLineEdit* encryptFiles_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QTimer* timer_ = nullptr;
    QDialog* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* progressOk_ = nullptr;
};
