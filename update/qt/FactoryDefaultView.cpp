// CFactoryDefaultView: the reset to the factory default. It shows what CFactoryDefaultEngine reports.
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "update/FactoryDefault.h"
#include "update/qt/UpdateViews.h"

namespace {

QString Q(const std::string& s) { return QString::fromLatin1(s.c_str()); }

class CFactoryDefaultView : public QWidget, private IFactoryDefaultSink {
  public:
    explicit CFactoryDefaultView(QWidget* parent) : QWidget(parent), engine_(this) {
        setObjectName("CFactoryDefaultView");
        auto* layout = new QVBoxLayout(this);
        auto* instruction = new QLabel(Q(engine_.instruction), this);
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
        pec_ = new QCheckBox("with PEC", this);
        pec_->setObjectName("pec");
        layout->addWidget(pec_);
        exec_ = new QPushButton("Reset to Factory Default", this);
        exec_->setObjectName("exec");
        connect(exec_, &QPushButton::clicked, this, [this] {
            engine_.pecChecked = pec_->isChecked();
            engine_.OnBnClickedButtonExec();
        });
        layout->addWidget(exec_);
        status_ = new QLabel(this);
        status_->setObjectName("status");
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        layout->addWidget(status_);
        layout->addWidget(bar_);
        auto* info = new QGroupBox("After update information", this);
        auto* infoGrid = new QGridLayout(info);
        const char* captions[] = {"Firmware version", "Firmware checksum", "Fixed data checksum"};
        for (int i = 0; i < 3; ++i) {
            boxes_[i] = new QLineEdit(info);
            boxes_[i]->setReadOnly(true);
            boxes_[i]->setObjectName(QString("info%1").arg(i));
            infoGrid->addWidget(new QLabel(captions[i], info), i, 0);
            infoGrid->addWidget(boxes_[i], i, 1);
        }
        layout->addWidget(info);
        layout->addStretch();
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { engine_.OnTimer(); });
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
        if (timer_ == nullptr) return;
        status_->setText(Q(engine_.status));
        bar_->setValue(engine_.bar);
        bar_->setStyleSheet(engine_.barRed ? "QProgressBar::chunk { background: red; }" : "");
        boxes_[0]->setText(Q(engine_.version));
        boxes_[1]->setText(Q(engine_.fwChecksum));
        boxes_[2]->setText(Q(engine_.fixedChecksum));
        pec_->setChecked(engine_.pecChecked);
        exec_->setEnabled(!engine_.Busy());
        if (engine_.Busy() && !timer_->isActive()) timer_->start(100);
        if (!engine_.Busy()) timer_->stop();
    }

    CFactoryDefaultEngine engine_;
    QCheckBox* pec_ = nullptr;
    QPushButton* exec_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLineEdit* boxes_[3] = {};
    QTimer* timer_ = nullptr;
};

}  // namespace

QWidget* CreateFactoryDefaultView(QWidget* parent) { return new CFactoryDefaultView(parent); }
