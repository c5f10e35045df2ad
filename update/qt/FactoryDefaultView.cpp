// CFactoryDefaultView: the reset to the factory default. It shows what CFactoryDefaultEngine reports.
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include "update/FactoryDefault.h"
#include "update/qt/ImageUpdatePanel.h"
#include "update/qt/UpdateViews.h"

namespace {

// Adds a cell-count choice above the shared image update panel, and the engine reads it when the
// reset runs.
class CFactoryDefaultView : public CImageUpdateView<CFactoryDefaultEngine> {
  public:
    explicit CFactoryDefaultView(QWidget* parent) : CImageUpdateView(parent, "CFactoryDefaultView") {
        auto* cells = new QGroupBox("Series number of Cells", this);
        auto* cellGrid = new QGridLayout(cells);
        auto* group = new QButtonGroup(cells);
        // All ten buttons join the group. Only those within engine_.cells.first..last are shown
        // and placed, five to a row; for example, cell 7 goes to row 1, column 1.
        for (int n = 1; n <= 10; ++n) {
            auto* radio = new QRadioButton(QString("%1 Cell").arg(n), cells);
            radio->setObjectName(QString("cell%1").arg(n));
            const bool shown = n >= engine_.cells.first && n <= engine_.cells.last;
            radio->setVisible(shown);
            // The button matching the engine's current cell count starts checked, so the view
            // opens showing the engine's value.
            radio->setChecked(n == engine_.cellCount);
            group->addButton(radio, n);
            if (shown) cellGrid->addWidget(radio, (n - 1) / 5, (n - 1) % 5);
        }
        // The button's group id equals its cell count, so a click stores that number in the engine
        // directly.
        connect(group, &QButtonGroup::idClicked, this, [this](int n) { engine_.cellCount = n; });
        layout_->addWidget(cells);
        AddPanel("Reset to Factory Default");
    }
};

}  // namespace

// The view is created with the given parent, and Qt's parent ownership frees it.
QWidget* CreateFactoryDefaultView(QWidget* parent) { return new CFactoryDefaultView(parent); }
