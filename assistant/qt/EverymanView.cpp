/*
 * Builds the assistant window: a row of Read, Write, Import and Export buttons wired to engine
 * handlers, a status label, a colour progress bar, and one tab per page model. The view passes
 * itself to the engine it creates. PagesChanged refreshes every page widget. StatusChanged copies
 * the engine's write flag, status text, progress and bar colour into the controls, and starts or
 * stops the 100 ms timer whose ticks call the engine's OnTimer.
 */
#include "assistant/qt/EverymanView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "assistant/qt/EguiPageWidgets.h"

CEverymanView::CEverymanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CEverymanView"));
    // The engine must exist before the tabs, because each page widget keeps a reference to one of
    // engine_->pages.
    engine_ = std::make_unique<CEverymanEngine>(this);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Read/Write Control"), this);
    auto* row = new QHBoxLayout(group);
    struct BUTTON {
        const char* name;
        const char* caption;
        void (CEverymanEngine::*handler)();
    };
    const BUTTON buttons[] = {
        {.name = "btnRead", .caption = "Read", .handler = &CEverymanEngine::OnBtnRead},
        {.name = "btnWrite", .caption = "Write", .handler = &CEverymanEngine::OnBtnWrite},
        {.name = "btnImport", .caption = "Import", .handler = &CEverymanEngine::OnBtnImport},
        {.name = "btnExport", .caption = "Export", .handler = &CEverymanEngine::OnBtnExport},
    };
    for (const BUTTON& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), group);
        button->setObjectName(QString::fromUtf8(b.name));
        const auto handler = b.handler;
        // The member pointer is captured by value, because b is a loop-local reference that does
        // not outlive the loop.
        connect(button, &QPushButton::clicked, this, [this, handler] { ((*engine_).*handler)(); });
        row->addWidget(button);
        // StatusChanged dereferences write_, so this loop must run before the first StatusChanged
        // call below.
        if (b.handler == &CEverymanEngine::OnBtnWrite) write_ = button;
    }
    status_ = new QLabel(group);
    status_->setObjectName(QStringLiteral("status"));
    status_->setMinimumWidth(140);
    row->addWidget(status_);
    progress_ = new CColorBar(group);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 100);
    row->addWidget(progress_, 1);
    layout->addWidget(group);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { background: #33FFFF; }"));
    for (int page = 0; page < EGUI_PAGE_COUNT; ++page) {
        // Tab i shows pages[i] under kEguiTabCaptions[i], so tab order follows page order.
        auto* w = new CEguiPageWidget(engine_->pages[size_t(page)], tabs_);
        pages_.push_back(w);
        tabs_->addTab(w, QString::fromUtf8(kEguiTabCaptions[page]));
    }
    layout->addWidget(tabs_, 1);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    // Each tick passes the engine's own Timer() back into OnTimer.
    connect(timer_, &QTimer::timeout, this, [this] { engine_->OnTimer(engine_->Timer()); });
    // This first call sets the controls and starts the timer if the engine already reports
    // Running.
    StatusChanged();
    // The configuration error is told once the window is up.
    QTimer::singleShot(0, this, [this] { engine_->OnInitialUpdate(); });
}

CEverymanView::~CEverymanView() = default;

void CEverymanView::PagesChanged() {
    for (CEguiPageWidget* w : pages_) w->Refresh();
}

void CEverymanView::StatusChanged() {
    write_->setEnabled(engine_->writeEnabled);
    status_->setText(QString::fromStdString(engine_->statusText));
    progress_->setValue(engine_->progressPos);
    const uint32_t c = engine_->barColor;
    // The colour's low byte is red, the next green, the third blue, as in the page widgets'
    // colours.
    progress_->SetBarColor(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
    // start() is skipped when the timer is already active, because calling it again would restart
    // the 100 ms interval on every status change.
    if (engine_->Running() && !timer_->isActive()) timer_->start();
    if (!engine_->Running()) timer_->stop();
}

QWidget* CreateEverymanView(QWidget* parent) { return new CEverymanView(parent); }
