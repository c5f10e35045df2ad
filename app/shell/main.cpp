// TVK_RAZA2: evaluation, configuration, calibration and programming of smart-battery fuel gauges.
#include <QApplication>
#include <clocale>

#include "app/shell/ProcessObjects.h"
#include "app/shell/Startup.h"
#include "platform/AppFolder.h"
#include "platform/qt/QtUi.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale at start; numbers are read and written in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    platform::QtUi ui;
    platform::SetUi(&ui);
    platform::InitAppFolder();

    CreateProcessObjects();
    int result = 1;
    if (InitInstance()) result = QApplication::exec();
    ExitInstance();
    DestroyProcessObjects();
    platform::SetUi(nullptr);
    return result;
}
