#pragma once
// CFwUpdateView: the "FW Update" window: builds, checks and sends firmware-update packages and shows the
// update log. The document (CFwUpdateDoc) does the work; the view's 100 ms timer chains the file workers
// and ends the send, and the log lines reach the list through queued calls.
#include <QStringList>
#include <QWidget>
#include <memory>
#include <mutex>

#include "update/fwupdate/FwUpdateDoc.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class CFwUpdateView : public QWidget, public IFwUpdateSink {
    Q_OBJECT
  public:
    explicit CFwUpdateView(QWidget* parent = nullptr);
    ~CFwUpdateView() override;

    CFwUpdateDoc& Doc() { return *doc_; }
    void OnLogLine(const std::string& shown) override;

    void OnBtnBrowse();
    void OnBtnAddSum();
    void OnBtnMakeRelease();
    void OnBtnMake10000Files();
    void OnBtnVerification();
    void OnBtnReady();
    void OnBtnUpdateFw();
    void OnBtnEndOfUpdate();
    void OnBtnClear();
    void OnTimer();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildPackageGroup();
    QWidget* BuildControlGroup();
    QWidget* BuildLogGroup();
    QPushButton* Button(const char* text, const char* name, void (CFwUpdateView::*slot)());
    QLineEdit* Edit(const char* name, bool readOnly = false);
    FW_ENTRY Entry() const;
    void FlushLines();
    void UpdateButtons();

    std::unique_ptr<CFwUpdateDoc> doc_;
    QLineEdit* file_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLineEdit* version_ = nullptr;
    QCheckBox* makeTen_ = nullptr;
    QLineEdit* createNum_ = nullptr;
    QLabel* progress_ = nullptr;
    QLineEdit* results_[4] = {};
    QListWidget* list_ = nullptr;
    QCheckBox* recordLog_ = nullptr;
    QList<QPushButton*> workButtons_;
    QTimer* timer_ = nullptr;
    std::mutex linesMutex_;
    QStringList pendingLines_;  // logged by the sender's worker, shown at the next tick
};

QWidget* CreateFwUpdateView(QWidget* parent);
