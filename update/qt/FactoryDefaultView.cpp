// CFactoryDefaultView: the reset to the factory default. It shows what CFactoryDefaultEngine reports.
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "update/FactoryDefault.h"
#include "update/qt/ImageUpdatePanel.h"
#include "update/qt/UpdateViews.h"

namespace {

class CFactoryDefaultView : public QWidget, private IFactoryDefaultSink {
  public:
    explicit CFactoryDefaultView(QWidget* parent) : QWidget(parent), engine_(this) {
        setObjectName("CFactoryDefaultView");
        auto* layout = new QVBoxLayout(this);
        auto* instruction = new QLabel(QString::fromLatin1(engine_.instruction.c_str()), this);
        instruction->setObjectName("instruction");
        layout->addWidget(instruction);
        auto* cells = new QGroupBox("Series number of Cells", this);
        auto* cellGrid = new QGridLayout(cells);
        auto* group = new QButtonGroup(cells);
        for (int n = 1; n <= 10; ++n) {
            auto* radio = new QRadioButton(QString("%1 Cell").arg(n), cells);
            radio->setObjectName(QString("cell%1").arg(n));
            const bool shown = n >= engine_.cells.first && n <= engine_.cells.last;
            radio->setVisible(shown);
            radio->setChecked(n == engine_.cellCount);
            group->addButton(radio, n);
            if (shown) cellGrid->addWidget(radio, (n - 1) / 5, (n - 1) % 5);
        }
        connect(group, &QButtonGroup::idClicked, this, [this](int n) { engine_.cellCount = n; });
        layout->addWidget(cells);
        panel_ = new CImageUpdatePanel(this, engine_, "Reset to Factory Default",
                                       [this] { engine_.OnBnClickedButtonExec(); });
        layout->addWidget(panel_);
        layout->addStretch();
        Changed();
    }
    ~CFactoryDefaultView() override { engine_.RunToEnd(); }

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (engine_.Busy()) return event->ignore();
        QWidget::closeEvent(event);
    }

  private:
    void Changed() override {
        if (panel_ != nullptr) panel_->Show();
    }

    CFactoryDefaultEngine engine_;
    CImageUpdatePanel* panel_ = nullptr;
};

}  // namespace

QWidget* CreateFactoryDefaultView(QWidget* parent) { return new CFactoryDefaultView(parent); }
