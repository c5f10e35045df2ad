#pragma once
// CMemView: the memory function's form view. It renders the editor's models (grids, tabs, controls) and
// forwards the user's actions to the editor's handlers; every rule lives in CMemEditor.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <map>
#include <memory>

#include "memory/MemEditor.h"

class QCheckBox;

namespace memqt {

// A grid whose in-place edit can be ended from outside.
class CMemGridTable : public QTableWidget {
    Q_OBJECT
  public:
    using QTableWidget::QTableWidget;
    void CommitEdit();
};

// The document is built before the editor that works on it.
struct CMemDocHolder {
    explicit CMemDocHolder(const MEM_VARIANT& variant) : memDoc(std::make_unique<CMemDoc>(variant)) {}
    std::unique_ptr<CMemDoc> memDoc;
};

}  // namespace memqt

class CMemView : public QWidget, private memqt::CMemDocHolder, public CMemEditor {
    Q_OBJECT
  public:
    // One view for every memory editor: the variant gives its areas and what it does beyond them.
    explicit CMemView(QWidget* parent = nullptr, const MEM_VARIANT& variant = MemVariant3(),
                      const char* objectName = "memView");
    ~CMemView() override;

    CMemDoc& Document() { return *memDoc; }
    // Copies the editor's models into the widgets.
    void Refresh();

    // Widgets by role (tests find them by objectName as well).
    memqt::CMemGridTable* Grid(int g) const { return grids_[g]; }
    QTabBar* Tabs() const { return tabs_; }
    QComboBox* RadixBox() const { return radix_; }
    QComboBox* SearchBox() const { return search_; }
    QPushButton* Button(int id) const;

    // Hooks of the editor.
    void EndEdit() override;
    void RunProgress() override;
    int RunBitDetail(ST_BIT_INFO& info) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    QPushButton* AddButton(int id, const char* caption, void (CMemEditor::*handler)());
    QCheckBox* AddCheck(int id, const char* caption);
    void Run(void (CMemEditor::*handler)());
    void RefreshGrid(int g);
    void OnItemChanged(int g, QTableWidgetItem* item);
    void OnCurrentCell(int g, int row, int col);
    void OnTabChanged(int index);
    void ReadSearchBox();
    void ShowContextMenu(int g, const QPoint& pos);

    memqt::CMemGridTable* grids_[2] = {};
    QTabBar* tabs_ = nullptr;
    QComboBox* radix_ = nullptr;
    QComboBox* search_ = nullptr;
    QLabel* radixLabel_ = nullptr;
    class QHBoxLayout* gridRow_ = nullptr;
    std::map<int, QPushButton*> buttons_;
    std::map<int, QCheckBox*> checks_;
    bool refreshing_ = false;
    int shownTab_ = 0;
};

// The Memory Access views for the shell's view table: the memory view, the four-area Q7V editor
// (CMemQ7VView), the user-CSV editor (CMemExtView) and the stand-alone Q7V/K-Tide editor (CQ7VView).
QWidget* CreateMemView(QWidget* parent);
QWidget* CreateMemQ7VView(QWidget* parent);
QWidget* CreateMemExtView(QWidget* parent);
QWidget* CreateQ7VView(QWidget* parent);
