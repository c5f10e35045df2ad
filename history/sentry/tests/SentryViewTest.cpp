// The Sentry views on the offscreen platform: Read fills the grids, the tabs switch tables.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "history/sentry/qt/SentryViews.h"
#include "history/sentry/tests/SentryWorld.h"
#include "history/tests/HistoryViewTest.h"
#include "platform/qt/testing/Shots.h"

namespace {

template <class T>
T* Find(QWidget& view, const QString& name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

void Shot(QWidget& view, const char* name) { platform::SaveShot(view, QString::fromLatin1(name)); }

TEST(SentryViews, TabbedViewOfTheSecondGeneration) {
    sentrytest::SentryWorld w("3.04");
    std::unique_ptr<QWidget> view(CreateSentry3_2View(nullptr));
    view->resize(1100, 640);
    auto* grid = Find<QTableWidget>(*view, QStringLiteral("gridTable"));
    EXPECT_EQ(grid->item(1, 1)->text(), "");
    Find<QPushButton>(*view, QStringLiteral("buttonRead"))->click();
    EXPECT_EQ(Find<QLineEdit>(*view, QStringLiteral("editMajor"))->text(), "3");
    EXPECT_EQ(grid->item(1, 1)->text(), QString::number(w.Sentry().Image()[0] | w.Sentry().Image()[1] << 8));
    Find<QTabBar>(*view, QStringLiteral("tabTables"))->setCurrentIndex(2);
    EXPECT_EQ(Find<QLabel>(*view, QStringLiteral("labelTitle"))->text(), "Table 3. Events RSOC");
    EXPECT_EQ(grid->rowCount(), 18);
    EXPECT_EQ(grid->item(9, 0)->text(), "Chg");
    EXPECT_EQ(grid->item(0, 1)->background().color(), QColor(Qt::black));
    EXPECT_EQ(grid->item(9, 0)->background().color(), QColor(Qt::black));
    view->show();
    Shot(*view, "sentry-second");
}

TEST(SentryViews, TabbedViewOfTheDefinition) {
    sentrytest::SentryWorld w("3.02");
    std::unique_ptr<QWidget> view(CreateSentry3_ConfigView(nullptr));
    view->resize(900, 400);
    EXPECT_EQ(Find<QTabBar>(*view, QStringLiteral("tabTables"))->count(), 2);
    Find<QPushButton>(*view, QStringLiteral("buttonRead"))->click();
    auto* grid = Find<QTableWidget>(*view, QStringLiteral("gridTable"));
    EXPECT_EQ(grid->item(0, 1)->text(), "<10C");
    EXPECT_EQ(grid->item(0, 1)->background().color(), QColor(Qt::black));
    EXPECT_FALSE(grid->item(1, 1)->text().isEmpty());
    view->show();
    Shot(*view, "sentry-definition");
}

TEST(SentryViews, FirstGenerationShowsItsGridsAtOnce) {
    sentrytest::SentryWorld w("1.12");
    std::unique_ptr<QWidget> view(CreateSentry3View(nullptr));
    view->resize(900, 900);
    Find<QPushButton>(*view, QStringLiteral("buttonRead"))->click();
    EXPECT_EQ(Find<QTableWidget>(*view, QStringLiteral("gridTable9"))->rowCount(), 6);
    EXPECT_FALSE(Find<QTableWidget>(*view, QStringLiteral("gridTable1"))->item(1, 1)->text().isEmpty());
    EXPECT_EQ(Find<QTableWidget>(*view, QStringLiteral("gridTable1"))->item(0, 1)->background().color(),
              QColor(0x64, 0x64, 0x64));
    view->show();
    Shot(*view, "sentry-first");
}

}  // namespace

int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }
