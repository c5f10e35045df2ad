#pragma once
// The Sentry analytics views. CSentry3View shows the first generation's nine grids at once; one tabbed
// view shows one table at a time and serves both the second generation (CSentry3_2View) and the tables of
// the definition file (CSentry3_ConfigView).
#include <QWidget>

#include "history/sentry/SentryDoc.h"

class QLabel;
class QLineEdit;
class QTabBar;
class QTableWidget;
class QVBoxLayout;

// The version edits and the Read, Reset, Enable, Disable, Import and Export buttons of every Sentry view.
class CSentryBaseView : public QWidget, public ISentrySink {
    Q_OBJECT
  public:
    CSentryBaseView(SentryGeneration generation, QWidget* parent);
    CSentryDoc& Doc() { return doc_; }
    void ShowVersions(const sentry::Versions& versions) override;

  protected:
    QWidget* Controls();
    CSentryDoc doc_;

  private:
    QLineEdit* major_ = nullptr;
    QLineEdit* minor_ = nullptr;
};

class CSentry3View : public CSentryBaseView {
    Q_OBJECT
  public:
    explicit CSentry3View(QWidget* parent = nullptr);
    void ShowData() override;

  private:
    std::vector<QTableWidget*> grids_;
};

class CSentryTabView : public CSentryBaseView {
    Q_OBJECT
  public:
    CSentryTabView(SentryGeneration generation, QWidget* parent = nullptr);
    void ShowData() override;
    void OnSelChangeTab(int index);

  private:
    QTabBar* tabs_ = nullptr;
    QLabel* title_ = nullptr;
    QTableWidget* grid_ = nullptr;
    int current_ = 0;
};

QWidget* CreateSentry3View(QWidget* parent);
QWidget* CreateSentry3_2View(QWidget* parent);
QWidget* CreateSentry3_ConfigView(QWidget* parent);
