// The SMBus command console's table Load: the file the open dialog chooses is read into the continuous
// table (as many rows as CONSOLE_RECORD gives), and every row is read for execution as Exec reads it. The
// first input byte chooses the file name (kNames: the extensions Load takes and some it refuses) and the
// table's row count (1 + its upper bits).
// A refused file leaves the table as it was; a loaded one keeps the row count, and a row that can be sent
// holds a command byte and a block that fits one SMBus block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "fuzz/FuzzWorld.h"
#include "link/Board.h"
#include "monitor/SmbusCom2.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr const char* kNames[] = {"t.csv", "t.CSV", "t.csvx", "t.txt", "noext", "a.b.csv", "t.Csv", "t.csv"};

bool SameTable(const std::vector<CONSOLE_ROW>& a, const std::vector<CONSOLE_ROW>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ticked != b[i].ticked || a[i].cmd != b[i].cmd || a[i].protocol != b[i].protocol ||
            a[i].data != b[i].data || a[i].radix != b[i].radix)
            return false;
    return true;
}

void CheckRow(const CSmbusCom2Engine& engine, const CONSOLE_ROW& row) {
    const _ST_CONTI_PARAMS p = engine.StoreInputData(row);
    if (!p.refusal.empty()) return;
    Check(p.command >= 0 && p.command <= 0xFF);
    if (p.protocol == CONTI_WRITE_BLOCK) {
        Check(p.length == int(p.bytes.size()) && p.length > 0 && p.length <= SMBUS_BLOCK_MAX);
        Check(p.hex.size() == p.bytes.size() * 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& quiet = fuzzing::Quiet();
    static CTVK_RAZA2App& app = []() -> CTVK_RAZA2App& {
        CTVK_RAZA2App& created = CreateTheApp();
        created.appFolder = fuzzing::Quiet().folder.Path();
        return created;
    }();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    app.consoleRecordCount = 1 + (mode >> 3);
    const std::string path =
        quiet.folder.Write(kNames[mode & 7], std::string(fuzzing::Text(data + 1, size - 1)));
    CSmbusCom2Engine engine;
    const std::vector<CONSOLE_ROW> before = engine.Controls().rows;
    const size_t boxes = quiet.ui.boxes;
    quiet.ui.openName = path;
    engine.OnClickedLoad();
    quiet.ui.openName.clear();
    const std::vector<CONSOLE_ROW>& rows = engine.Controls().rows;
    if (quiet.ui.boxes != boxes) Check(SameTable(rows, before));
    Check(rows.size() == before.size());
    for (const CONSOLE_ROW& row : rows) CheckRow(engine, row);
    return 0;
}
