/*
 * Builds and tears down the process-wide objects as one unit. Board drivers are registered with
 * PakLink() first, then the application objects are built. g_built records whether those objects
 * exist, so teardown can run any number of times.
 */
#include "app/config/LinkHandOff.h"
#include "app/shell/ProcessObjects.h"

#include "app/TVK_RAZA2App.h"
#include "app/shell/FunctionTable.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/PakLink.h"
#include "link/Serial.h"
#include "link/board/LinuxBoard.h"
#include "platform/AppFolder.h"
#include "sim/SimBoard.h"

namespace {
std::shared_ptr<sim::CSimBoard> g_simBoard;
bool g_built = false;
}  // namespace

void CreateProcessObjects() {
    // Tearing down first lets a repeated call start clean instead of stacking drivers and objects.
    DestroyProcessObjects();
    PakLink().ClearDrivers();
    g_simBoard = sim::InstallSimulatedBoard(platform::AppFolder());
    if (g_simBoard) PakLink().AddDriver(g_simBoard);
    PakLink().AddDriver(std::make_shared<CLinuxBoard>());
    FillFunctionTable(CreateTheApp().functionTable);
    CreateSerialObject(nullptr, LinkSettingsOf(theApp));
    CreateFlashObject();
    CreateXmlFileObject();
    g_built = true;
}

void DestroyProcessObjects() {
    if (g_built) {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        g_built = false;
    }
    PakLink().ClearDrivers();
    g_simBoard.reset();
}

std::shared_ptr<sim::CSimBoard> SimulatedBoard() { return g_simBoard; }
