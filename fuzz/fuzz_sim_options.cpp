// The simulator's option file (TVK_RAZA2_sim.ini of the application folder) as the tool reads it at
// start: the options keep their ranges, and the board and gauge built from them answer every read of
// the normal firmware. Inputs whose STATE_FILE or INITIAL_IMAGE would name a file outside the folder are
// only parsed: the board renames a damaged state file, which must never touch anything but the folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzWorld.h"
#include "link/Board.h"
#include "platform/AppFolder.h"
#include "sim/SimBoard.h"
#include "sim/SimConfig.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckOptions(const sim::SimOptions& o) {
    const sim::GaugeConfig& g = o.gauge;
    Check(o.clockKHz >= 10 && o.clockKHz <= 1000);
    Check((g.smbusAddress & 1) == 0);
    Check(g.deviceInfo.size() <= 32);
    Check(g.targetDevice.size() <= 32 && g.manufacturerName.size() <= 32 && g.deviceChemistry.size() <= 32);
    Check(g.activeBank == 0 || g.activeBank == 1);
    Check(g.eraseBlockMs >= 0 && g.eraseBlockMs <= 10000);
    Check(g.VersionBlock().size() == 7);
}

bool MayTouch(const fuzzing::World& world, const std::string& file, const std::string& ini) {
    return file.empty() || (world.Inside(file) && file != ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    world.Clear();
    // As in an application folder, a folder stands beside the option file.
    world.folder.Write("configuration/tvkcrypt.key", "");
    const std::string ini = world.folder.Write(sim::kSimOptionFile, std::string(fuzzing::Text(data, size)));
    const sim::SimOptions options = sim::LoadSimOptions(ini, world.folder.Path());
    CheckOptions(options);
    (void)options.gauge.ConfigurationKey();
    if (!MayTouch(world, options.gauge.stateFile, ini) || !MayTouch(world, options.gauge.initialImage, ini))
        return 0;

    const std::shared_ptr<sim::CSimBoard> board = sim::InstallSimulatedBoard(world.folder.Path());
    Check(board != nullptr || !options.simulated);
    if (!board) return 0;
    Check(board->OpenSerial(sim::CSimBoard::kPort) == 1);
    const long address = options.gauge.smbusAddress;
    for (long command = 0; command <= 0xFF; ++command) {
        long word = -1, count = -1;
        uint8_t block[SMBUS_BLOCK_MAX];
        if (!LinkFailed(board->ReadWord(address, command, &word))) Check(word >= 0 && word <= 0xFFFF);
        if (!LinkFailed(board->ReadBlock(address, command, block, &count)))
            Check(count >= 0 && count <= SMBUS_BLOCK_MAX);
    }
    board->CloseSerial();
    return 0;
}
